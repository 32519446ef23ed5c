// Lexical analyser: turns byte or UTF-16LE source text into tokens.
#include "lua/llex.h"

#include <cstring>

#include "lua/ldo.h"
#include "lua/lparser.h"
#include "lua/lstate.h"
#include "lua/lstring.h"
#include "lua/lzio.h"

namespace {

// Texts of the tokens from FIRST_RESERVED on, as shown in messages.
const char* const token2string[] = {
    "and",   "break", "continue", "do",     "else",   "elseif", "end",   "false",
    "for",   "function", "if",    "in",     "local",  "nil",    "not",   "or",
    "repeat", "return", "then",   "true",   "until",  "while",  "*name", "..",
    "...",   "==",    ">=",       "<=",     "~=",     "*number", "*string", "*wstring",
    "<<",    ">>",    "<eof>"};

// The table is indexed with token - FIRST_RESERVED, so its order must follow enum RESERVED; this
// catches a missing or extra entry but not two swapped ones.
static_assert(sizeof(token2string) / sizeof(token2string[0]) == TK_EOS - FIRST_RESERVED + 1,
              "token table out of step");

// ASCII classification on the whole character value (units above 255 are never letters).
inline bool isDigit(int c) { return c >= '0' && c <= '9'; }
inline bool isAlpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool isNameStart(int c) { return isAlpha(c) || c == '_'; }
inline bool isNameChar(int c) { return isAlpha(c) || isDigit(c) || c == '_'; }
inline int hexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads the next character: one byte, or two bytes forming one UTF-16LE unit.
inline void next(LexState* ls) {
  ZIO* z = ls->z;
  int lo = zgetc(z);
  // EOZ must leave here, before it could be combined with a second byte.
  if (lo == EOZ || !z->wide) {
    ls->current = lo;
    return;
  }
  int hi = zgetc(z);
  // The low byte comes first, so bytes 3A 26 give 0x263A; a lone last byte counts as the end of
  // input.
  ls->current = (hi == EOZ) ? EOZ : (lo | (hi << 8));
}

inline bool currIsNewline(LexState* ls) { return ls->current == '\n'; }

void resetbuffer(LexState* ls) {
  ls->nbuff = 0;
  if (luaZ_sizebuffer(ls->buff) > 0) luaZ_buffer(ls->buff)[0] = '\0';
}

// Makes room for n more bytes and the terminating zero.
void reserve(LexState* ls, size_t n) {
  size_t need = ls->nbuff + n + 1;
  if (need > luaZ_sizebuffer(ls->buff)) {
    // Doubling keeps reallocations rare for long tokens; where it is still too little, as with an
    // empty buffer, the exact need is taken.
    size_t sz = luaZ_sizebuffer(ls->buff) * 2;
    if (sz < need) sz = need;
    if (sz > MAX_SIZET / 2) luaX_errorline(ls, "lexical element too long", "", ls->linenumber);
    luaZ_openspace(ls->L, ls->buff, sz);
  }
}

// Stores the low 8 bits of c.
void save(LexState* ls, int c) {
  reserve(ls, 1);
  char* b = luaZ_buffer(ls->buff);
  b[ls->nbuff++] = cast(char, c & 0xFF);
  b[ls->nbuff] = '\0';
}

// Stores a whole 16-bit unit (two bytes, machine order).
void savew(LexState* ls, int c) {
  reserve(ls, 2);
  lua_WChar u = cast(lua_WChar, c);
  char* b = luaZ_buffer(ls->buff);
  // The target is a plain char position, so the unit is copied bytewise instead of through a
  // lua_WChar pointer that might be misaligned.
  memcpy(b + ls->nbuff, &u, sizeof(u));
  ls->nbuff += 2;
  b[ls->nbuff] = '\0';
}

inline void save_and_next(LexState* ls) {
  save(ls, ls->current);
  next(ls);
}

// Quotes the text gathered in the buffer, so callers save the offending characters first. Only
// TK_EOS is told apart; it shows the token's own name instead.
[[noreturn]] void lexerror(LexState* ls, const char* msg, int token) {
  if (token == TK_EOS)
    luaX_errorline(ls, msg, luaX_token2str(ls, token), ls->linenumber);
  luaX_errorline(ls, msg, luaZ_buffer(ls->buff) ? luaZ_buffer(ls->buff) : "", ls->linenumber);
}

void inclinenumber(LexState* ls) {
  next(ls);  // skip '\n'
  ++ls->linenumber;
  luaX_checklimit(ls, ls->linenumber, MAX_INT, "lines in a chunk");
}

// Hexadecimal numeral after "0x": at most 8 digits, unsigned 32-bit value.
void read_hexnumeral(LexState* ls, SemInfo* seminfo) {
  save_and_next(ls);  // 'x'
  lu_int32 v = 0;
  // A ninth digit is left in the input and starts a new token: 0x123456789 gives 305419896 and
  // then 9. With no digit at all v stays 0.
  for (int i = 0; i < 8; i++) {
    int d = hexValue(ls->current);
    if (d < 0) break;
    v = (v << 4) | cast(lu_int32, d);
    save_and_next(ls);
  }
  seminfo->r = cast(lua_Number, v);
}

// Scans loosely, collecting the text in the buffer, and leaves it to luaO_str2d to decide whether
// a decimal numeral is well formed. Hexadecimal ones are computed digit by digit and skip that
// conversion.
void read_numeral(LexState* ls, bool starts_with_point, SemInfo* seminfo) {
  bool fractional = starts_with_point;
  resetbuffer(ls);
  // The caller has already consumed the point, so it is put back in front of the text.
  if (starts_with_point) save(ls, '.');
  if (ls->current == '0') {
    save_and_next(ls);
    // Only a lower-case x is a prefix: 0X1F is read as 0 followed by the name X1F.
    if (ls->current == 'x') {
      read_hexnumeral(ls, seminfo);
      return;
    }
  }
  while (isDigit(ls->current)) save_and_next(ls);
  if (ls->current == '.') {
    fractional = true;
    save_and_next(ls);
    // In 1..2 the points could belong to a number or to a concatenation, so it is refused; the
    // second point is saved to make the message show 1.. in full.
    if (ls->current == '.') {
      save_and_next(ls);
      lexerror(ls, "ambiguous syntax (decimal point x string concatenation)", TK_NUMBER);
    }
  }
  while (isDigit(ls->current)) save_and_next(ls);
  if (ls->current == 'e' || ls->current == 'E') {
    fractional = true;
    save_and_next(ls);
    if (ls->current == '+' || ls->current == '-') save_and_next(ls);
    while (isDigit(ls->current)) save_and_next(ls);
  }
  if (!luaO_str2d(luaZ_buffer(ls->buff), &seminfo->r))
    lexerror(ls, fractional ? "malformed number" : "malformed integer", TK_NUMBER);
}

// Long string or long comment; the first '[' has been read, current is the second.
void read_long_string(LexState* ls, SemInfo* seminfo) {
  // Counts the inner [[ still open, so [[a[[b]]c]] ends at the last ]] and yields a[[b]]c.
  int cont = 0;
  resetbuffer(ls);
  save(ls, '[');
  save_and_next(ls);  // second '['
  if (currIsNewline(ls)) inclinenumber(ls);  // a newline right after the opening is skipped
  for (;;) {
    switch (ls->current) {
      case EOZ:
        lexerror(ls, seminfo ? "unfinished long string" : "unfinished long comment", TK_EOS);
        break;
      case '[':
        save_and_next(ls);
        if (ls->current == '[') {
          cont++;
          save_and_next(ls);
        }
        continue;
      case ']':
        save_and_next(ls);
        if (ls->current == ']') {
          // The second ] is still unread here and is saved after the label.
          if (cont == 0) goto endloop;
          cont--;
          save_and_next(ls);
        }
        continue;
      case '\n':
        save(ls, '\n');
        inclinenumber(ls);
        if (!seminfo) resetbuffer(ls);  // comments need no text
        continue;
      default:
        if (seminfo)
          save_and_next(ls);
        else
          next(ls);
    }
  }
endloop:
  save_and_next(ls);  // second ']'
  // The buffer holds [[text]], hence 2 bytes skipped and 4 off the length. A comment must not get
  // here: its buffer may have been emptied at a newline, and the subtraction could wrap.
  if (seminfo)
    seminfo->ts = luaS_newlstr(ls->L, luaZ_buffer(ls->buff) + 2, ls->nbuff - 4);
}

// Error inside a wide literal: shows the units gathered so far as text.
[[noreturn]] void wstringerror(LexState* ls, const char* msg, int token) {
  if (token == TK_EOS) luaX_errorline(ls, msg, luaX_token2str(ls, TK_EOS), ls->linenumber);
  const char* b = luaZ_buffer(ls->buff);
  size_t n = ls->nbuff / 2;
  char text[MAXSRC + 2];
  size_t used = 0;
  // read_string emptied the buffer after the L was read, so the prefix is added again.
  text[used++] = 'L';
  for (size_t i = 0; i < n && used < MAXSRC; i++) {
    lua_WChar u;
    memcpy(&u, b + 2 * i, sizeof(u));
    // The message is byte text, so units outside printable ASCII appear as a question mark.
    text[used++] = (u >= 32 && u < 127) ? cast(char, u) : '?';
  }
  text[used] = '\0';
  luaX_errorline(ls, msg, text, ls->linenumber);
}

// Byte-string literal (wide = false) or wide-string literal (wide = true, after L).
void read_string(LexState* ls, int del, SemInfo* seminfo, bool wide) {
  auto store = [ls, wide](int c) {
    if (wide)
      savew(ls, c);
    else
      save(ls, c);
  };
  // Neither error function returns, so a break after fail is never reached.
  auto fail = [ls, wide](const char* msg, int token) {
    if (wide) wstringerror(ls, msg, token);
    lexerror(ls, msg, token);
  };
  resetbuffer(ls);
  // Both delimiters go into the buffer so that messages can quote them; they are cut off when the
  // string is made.
  store(ls->current);  // delimiter
  next(ls);
  while (ls->current != del) {
    switch (ls->current) {
      case EOZ:
        fail("unfinished string", TK_EOS);
        break;
      case '\n':
        fail("unfinished string", TK_STRING);
        break;
      case '\\': {
        next(ls);  // skip the backslash
        switch (ls->current) {
          case 'a': store('\a'); next(ls); break;
          case 'b': store('\b'); next(ls); break;
          case 'f': store('\f'); next(ls); break;
          case 'n': store('\n'); next(ls); break;
          case 'r': store('\r'); next(ls); break;
          case 't': store('\t'); next(ls); break;
          case 'v': store('\v'); next(ls); break;
          case '\n':
            store('\n');
            // Counts the line as well as skipping it, which keeps later messages on the right
            // line.
            inclinenumber(ls);
            break;
          case EOZ:
            break;  // the next turn reports the unfinished string
          case 'x': {
            next(ls);
            // Two digits fill a byte and four a unit, so "\x414" gives A and then 4, while
            // L"\x41BCD" gives unit 0x41BC and then D.
            int maxd = wide ? 4 : 2;
            int v = 0, nd = 0;
            while (nd < maxd) {
              int d = hexValue(ls->current);
              if (d < 0) break;
              v = (v << 4) | d;
              nd++;
              next(ls);
            }
            // Without a hex digit the escape stands for the letter x; the character that ended the
            // loop is handled on the next turn.
            store(nd > 0 ? v : 'x');
            break;
          }
          default:
            if (!isDigit(ls->current)) {
              store(ls->current);  // escapes of any other character give that character
              next(ls);
            } else {
              int c = 0, i = 0;
              do {
                c = 10 * c + (ls->current - '0');
                next(ls);
              } while (++i < 3 && isDigit(ls->current));
              // Three digits can reach 999. The limit is 255 for wide strings too, and as nothing
              // of the escape is stored yet, the message shows only the text before it.
              if (c > 255) fail("escape sequence too large", TK_STRING);
              store(c);
            }
        }
        break;
      }
      default:
        store(ls->current);
        next(ls);
    }
  }
  store(ls->current);  // closing delimiter
  next(ls);
  // Lengths leave out the delimiters: L"ab" fills 8 bytes, so 8 / 2 - 2 = 2 units; "ab" fills 4,
  // so 4 - 2 = 2 bytes.
  if (wide)
    seminfo->ts = luaS_newlwstr(ls->L, reinterpret_cast<const lua_WChar*>(luaZ_buffer(ls->buff) + 2),
                                ls->nbuff / 2 - 2);
  else
    seminfo->ts = luaS_newlstr(ls->L, luaZ_buffer(ls->buff) + 1, ls->nbuff - 2);
}

}  // namespace

void luaX_init(lua_State* L) {
  for (int i = 0; i < NUM_RESERVED; i++) {
    TString* ts = luaS_new(L, token2string[i]);
    luaS_fix(ts);  // reserved words are never collected
    // Stored one higher than the index, so that 0 can mean an ordinary name. For break, index 1,
    // it is 2, which luaX_lex turns back into 2 - 1 + 257 = TK_BREAK.
    ts->tsv.reserved = cast_byte(i + 1);
  }
}

void luaX_checklimit(LexState* ls, int val, int limit, const char* msg) {
  // A value equal to the limit is still accepted.
  if (val > limit) {
    msg = luaO_pushfstring(ls->L, "too many %s (limit=%d)", msg, limit);
    luaX_syntaxerror(ls, msg);
  }
}

// The other error functions here all end in this one. It pushes the finished message on the stack
// and throws, so no caller gets control back.
void luaX_errorline(LexState* ls, const char* s, const char* token, int line) {
  lua_State* L = ls->L;
  char buff[MAXSRC];
  luaO_chunkid(buff, getstr(ls->source), MAXSRC);
  luaO_pushfstring(L, "%s:%d: %s near `%s'", buff, line, s, token);
  luaD_throw(L, LUA_ERRSYNTAX);
}

// Describes the current token ls->t, not the character being read: names from their string, byte
// strings and numbers from the raw buffer text, the rest by token name.
void luaX_syntaxerror(LexState* ls, const char* msg) {
  const char* lasttoken;
  switch (ls->t.token) {
    case TK_NAME:
      lasttoken = getstr(ls->t.seminfo.ts);
      break;
    case TK_STRING:
    case TK_NUMBER:
      lasttoken = luaZ_buffer(ls->buff) ? luaZ_buffer(ls->buff) : "";
      break;
    default:
      lasttoken = luaX_token2str(ls, ls->t.token);
      break;
  }
  luaX_errorline(ls, msg, lasttoken, ls->linenumber);
}

const char* luaX_token2str(LexState* ls, int token) {
  // Such a token is the character's own value; its text is built on the Lua stack, while the other
  // names are static.
  if (token < FIRST_RESERVED) return luaO_pushfstring(ls->L, "%c", token);
  return token2string[token - FIRST_RESERVED];
}

// Reads the first character at once, so z must be ready before the call. The scratch buffer
// ls->buff is not set here, and luaX_lex needs it.
void luaX_setinput(lua_State* L, LexState* ls, ZIO* z, TString* source) {
  ls->L = L;
  ls->lookahead.token = TK_EOS;  // no look-ahead token
  ls->z = z;
  ls->fs = NULL;
  ls->linenumber = 1;
  ls->lastline = 1;
  ls->source = source;
  ls->nbuff = 0;
  next(ls);  // first character
  if (ls->current == '#') {  // skip a first line starting with '#'
    do {
      next(ls);
    } while (ls->current != '\n' && ls->current != EOZ);
  }
}

// On entry ls->current is the first unread character, and each return leaves it just past the
// token. Blanks, newlines and comments only restart the loop. Single-character tokens return the
// character itself; seminfo is filled only for numbers, strings and names.
int luaX_lex(LexState* ls, SemInfo* seminfo) {
  for (;;) {
    switch (ls->current) {
      case '\n':
        inclinenumber(ls);
        continue;
      case '\t':
      case '\v':
      case '\f':
      case '\r':
      case ' ':
        next(ls);
        continue;
      case '-':
        next(ls);
        if (ls->current != '-') return '-';
        next(ls);  // a comment
        if (ls->current == '[') {
          next(ls);
          // One [ after the dashes does not open a long comment, so --[ y runs only to the end of
          // its line.
          if (ls->current == '[') {
            read_long_string(ls, NULL);
            continue;
          }
        }
        while (!currIsNewline(ls) && ls->current != EOZ) next(ls);
        continue;
      case '[':
        next(ls);
        if (ls->current != '[') return '[';
        read_long_string(ls, seminfo);
        return TK_STRING;
      case '=':
        next(ls);
        if (ls->current != '=') return '=';
        next(ls);
        return TK_EQ;
      case '<':
        next(ls);
        if (ls->current == '<') {
          next(ls);
          return TK_SHL;
        }
        if (ls->current != '=') return '<';
        next(ls);
        return TK_LE;
      case '>':
        next(ls);
        if (ls->current == '>') {
          next(ls);
          return TK_SHR;
        }
        if (ls->current != '=') return '>';
        next(ls);
        return TK_GE;
      case '~':
        next(ls);
        if (ls->current != '=') return '~';
        next(ls);
        return TK_NE;
      case '"':
      case '\'':
        read_string(ls, ls->current, seminfo, false);
        return TK_STRING;
      case '.':
        next(ls);
        if (ls->current == '.') {
          next(ls);
          if (ls->current == '.') {
            next(ls);
            return TK_DOTS;
          }
          return TK_CONCAT;
        }
        if (!isDigit(ls->current)) return '.';
        read_numeral(ls, true, seminfo);
        return TK_NUMBER;
      case EOZ:
        // Nothing is consumed, so further calls give TK_EOS again.
        return TK_EOS;
      default: {
        int c = ls->current;
        if (isDigit(c)) {
          read_numeral(ls, false, seminfo);
          return TK_NUMBER;
        }
        if (isNameStart(c)) {
          resetbuffer(ls);
          save_and_next(ls);
          // Tested while the buffer holds just the L, so La"x" and L "x" are each a name followed
          // by a byte string.
          if (c == 'L' && ls->current == '"') {  // wide-string literal L"..."
            read_string(ls, '"', seminfo, true);
            return TK_WSTRING;
          }
          while (isNameChar(ls->current)) save_and_next(ls);
          TString* ts = luaS_newlstr(ls->L, luaZ_buffer(ls->buff), ls->nbuff);
          // Strings are interned, so a reserved word gives the very object that luaX_init marked.
          if (ts->tsv.reserved > 0) return ts->tsv.reserved - 1 + FIRST_RESERVED;
          seminfo->ts = ts;
          return TK_NAME;
        }
        // Values from 128 to 254 pass as one-character tokens; 255 and above are refused.
        if (c >= 255)
          luaX_errorline(ls, "invalid wide char", luaO_pushfstring(ls->L, "char(%d)", c), ls->linenumber);
        if (c < 32 || c == 127)
          luaX_errorline(ls, "invalid control char", luaO_pushfstring(ls->L, "char(%d)", c), ls->linenumber);
        next(ls);
        return c;  // single-character token
      }
    }
  }
}
