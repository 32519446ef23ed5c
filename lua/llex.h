// Lexical analyser of script sources (byte or UTF-16LE input).
#ifndef TB_LUA_LLEX_H
#define TB_LUA_LLEX_H

#include "lua/lobject.h"
#include "lua/lzio.h"

#define FIRST_RESERVED 257

// Maximum length of a source name in messages.
#define MAXSRC 80

// Token numbers; the reserved words come first, in alphabetical order.
enum RESERVED {
  TK_AND = FIRST_RESERVED, TK_BREAK, TK_CONTINUE, TK_DO, TK_ELSE, TK_ELSEIF, TK_END, TK_FALSE,
  TK_FOR, TK_FUNCTION, TK_IF, TK_IN, TK_LOCAL, TK_NIL, TK_NOT, TK_OR, TK_REPEAT, TK_RETURN,
  TK_THEN, TK_TRUE, TK_UNTIL, TK_WHILE,
  // other terminal symbols
  TK_NAME, TK_CONCAT, TK_DOTS, TK_EQ, TK_GE, TK_LE, TK_NE, TK_NUMBER, TK_STRING, TK_WSTRING,
  TK_SHL, TK_SHR, TK_EOS
};

#define NUM_RESERVED (cast(int, TK_WHILE - FIRST_RESERVED + 1))

typedef union {
  lua_Number r;
  TString* ts;
} SemInfo;

typedef struct Token {
  int token;
  SemInfo seminfo;
} Token;

struct FuncState;

typedef struct LexState {
  int current;     // current character: a byte, a 16-bit unit when wide, or EOZ
  int linenumber;  // input line counter
  int lastline;    // line of the last token consumed
  Token t;         // current token
  Token lookahead; // look-ahead token
  struct FuncState* fs;
  lua_State* L;
  ZIO* z;
  Mbuffer* buff;   // scratch buffer for token text
  size_t nbuff;    // bytes used in buff (text is kept zero-terminated)
  TString* source; // current source name
  int nestlevel;   // level of nested non-terminals
} LexState;

void luaX_init(lua_State* L);
void luaX_setinput(lua_State* L, LexState* ls, ZIO* z, TString* source);
int luaX_lex(LexState* ls, SemInfo* seminfo);
void luaX_checklimit(LexState* ls, int val, int limit, const char* msg);
[[noreturn]] void luaX_syntaxerror(LexState* ls, const char* s);
[[noreturn]] void luaX_errorline(LexState* ls, const char* s, const char* token, int line);
const char* luaX_token2str(LexState* ls, int token);

#endif
