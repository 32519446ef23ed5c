// lua: runs a script file with its arguments in `arg', or chunks given with -e.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "lua/lauxlib.h"
#include "lua/lua.h"
#include "lua/lualib.h"

// The standard libraries may or may not be built into the runtime yet.
int luaopen_base(lua_State* L) __attribute__((weak));
int luaopen_table(lua_State* L) __attribute__((weak));
int luaopen_string(lua_State* L) __attribute__((weak));
int luaopen_math(lua_State* L) __attribute__((weak));

static const char* progname = "lua";

static void l_message(const char* msg) { fprintf(stderr, "%s: %s\n", progname, msg); }

// Prints and pops the error message when status is not 0, then hands the status back so that
// callers can return it directly.
static int report(lua_State* L, int status) {
  if (status != 0) {
    const char* msg = lua_tostring(L, -1);
    // A script may raise a value that has no text form, such as a table; the fallback covers that.
    l_message(msg ? msg : "(error with no message)");
    lua_pop(L, 1);
  }
  return status;
}

// Writes a value as text (numbers "%.14g"; wide strings as UTF-8).
static void writevalue(lua_State* L, int i, FILE* out) {
  switch (lua_type(L, i)) {
    case LUA_TNUMBER:
      fprintf(out, "%.14g", lua_tonumber(L, i));
      break;
    case LUA_TSTRING:
      fwrite(lua_tostring(L, i), 1, lua_strlen(L, i), out);
      break;
    case LUA_TWSTRING: {
      // Each 16-bit unit is encoded by itself into one to three bytes: 0x263A becomes E2 98 BA.
      const unsigned short* w = lua_towstring(L, i);
      size_t n = lua_strlen(L, i);
      for (size_t k = 0; k < n; k++) {
        unsigned c = w[k];
        if (c < 0x80) {
          fputc((int)c, out);
        } else if (c < 0x800) {
          fputc(0xC0 | (c >> 6), out);
          fputc(0x80 | (c & 0x3F), out);
        } else {
          fputc(0xE0 | (c >> 12), out);
          fputc(0x80 | ((c >> 6) & 0x3F), out);
          fputc(0x80 | (c & 0x3F), out);
        }
      }
      break;
    }
    case LUA_TNIL:
      fputs("nil", out);
      break;
    case LUA_TBOOLEAN:
      fputs(lua_toboolean(L, i) ? "true" : "false", out);
      break;
    default:
      fprintf(out, "%s: %p", lua_typename(L, lua_type(L, i)), lua_topointer(L, i));
      break;
  }
}

// Stands in for print when the base library supplies none; it writes values through writevalue, so
// no script-level tostring is called.
static int r_print(lua_State* L) {
  int n = lua_gettop(L);
  for (int i = 1; i <= n; i++) {
    if (i > 1) fputc('\t', stdout);
    writevalue(L, i, stdout);
  }
  fputc('\n', stdout);
  return 0;
}

// io.write(...): strings and numbers ("%.14g"; wide strings as UTF-8); anything else is an error.
static int r_write(lua_State* L) {
  int n = lua_gettop(L);
  for (int i = 1; i <= n; i++) {
    int t = lua_type(L, i);
    // These two types need writevalue's formatting; the other branch takes plain strings and
    // raises an error for values such as nil or a table.
    if (t == LUA_TNUMBER || t == LUA_TWSTRING) {
      writevalue(L, i, stdout);
    } else {
      size_t l;
      const char* s = luaL_checklstring(L, i, &l);
      fwrite(s, 1, l, stdout);
    }
  }
  lua_pushboolean(L, 1);
  return 1;
}

// A line without its end; false at the end of input when nothing was read.
static bool read_line(lua_State* L) {
  std::string s;
  int c;
  while ((c = getchar()) != EOF && c != '\n') s.push_back((char)c);
  lua_pushlstring(L, s.data(), s.size());
  // An empty line still counts as read because c is the newline, and so does a last line without
  // one. The string is pushed in either case, so a caller seeing false must pop it.
  return c == '\n' || !s.empty();
}

// Up to n bytes; false when none could be read (n = 0 tests for the end of input).
static bool read_chars(lua_State* L, size_t n) {
  std::string s;
  char buf[4096];
  size_t got = 0;
  if (n == 0) {
    int c = getchar();
    // The byte goes back, so the test for the end of input consumes nothing.
    if (c != EOF) ungetc(c, stdin);
    lua_pushliteral(L, "");
    return c != EOF;
  }
  while (got < n) {
    // Reading in pieces lets n be huge: "*a" passes the largest size_t, and memory grows only with
    // what arrives.
    size_t want = n - got < sizeof(buf) ? n - got : sizeof(buf);
    size_t r = fread(buf, 1, want, stdin);
    s.append(buf, r);
    got += r;
    // A short fread means the end of input or an error, so asking again is pointless.
    if (r < want) break;
  }
  lua_pushlstring(L, s.data(), s.size());
  return got > 0;
}

// io.read(...): for each format, "*l" a line (the default), "*n" a number, "*a" the rest, or a
// byte count; nil for the first that cannot be read, and nothing after it.
static int r_read(lua_State* L) {
  int nargs = lua_gettop(L);
  if (nargs == 0) {
    if (!read_line(L)) {
      lua_pop(L, 1);
      lua_pushnil(L);
    }
    return 1;
  }
  // Each format leaves one result above the arguments, so the stack needs room for nargs more.
  luaL_checkstack(L, nargs + LUA_MINSTACK, "too many arguments");
  bool ok = true;
  int n = 1;
  for (; n <= nargs && ok; n++) {
    if (lua_type(L, n) == LUA_TNUMBER) {
      lua_Number count = lua_tonumber(L, n);
      // A negative count is treated as 0, the test for the end of input.
      ok = read_chars(L, count > 0 ? (size_t)count : 0);
      continue;
    }
    const char* p = lua_tostring(L, n);
    luaL_argcheck(L, p && p[0] == '*', n, "invalid option");
    // Only the letter after the star is looked at, so "*line" works like "*l".
    switch (p[1]) {
      case 'n': {
        double d = 0;
        ok = scanf("%lf", &d) == 1;
        // Pushed even when scanf failed: each format must leave exactly one value for the cleanup
        // below to replace.
        lua_pushnumber(L, d);
        break;
      }
      case 'l':
        ok = read_line(L);
        break;
      case 'a':
        read_chars(L, (size_t)-1);
        ok = true;  // the rest of the input, perhaps empty
        break;
      default:
        return luaL_argerror(L, n, "invalid format");
    }
  }
  // Only the last value is replaced by nil; results read before the failure stay.
  if (!ok) {
    lua_pop(L, 1);
    lua_pushnil(L);
  }
  // n has moved one past the last format handled. If the first of two fails, n is 2 and the single
  // nil is returned.
  return n - 1;
}

// Gives processor time used by the program in seconds, not the time of day.
static int r_clock(lua_State* L) {
  lua_pushnumber(L, ((lua_Number)clock()) / (lua_Number)CLOCKS_PER_SEC);
  return 1;
}

// Registers f as table.name, creating the global table when it is missing or not a table. An
// existing entry is kept, and the stack ends as it began.
static void setfield(lua_State* L, const char* table, const char* name, lua_CFunction f) {
  lua_pushstring(L, table);
  lua_rawget(L, LUA_GLOBALSINDEX);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushstring(L, table);
    // The copy is consumed by the rawset, leaving the new table on the stack for the code below.
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_GLOBALSINDEX);
  }
  lua_pushstring(L, name);
  lua_rawget(L, -2);
  bool have = !lua_isnil(L, -1);
  lua_pop(L, 1);
  if (!have) {
    lua_pushstring(L, name);
    lua_pushcfunction(L, f);
    lua_rawset(L, -3);
  }
  lua_pop(L, 1);
}

static int openlibs(lua_State* L) {
  lua_CFunction libs[] = {luaopen_base, luaopen_table, luaopen_string, luaopen_math};
  for (lua_CFunction f : libs) {
    // A weak function that nothing defines has a null address, so libraries not linked in are
    // skipped.
    if (f) {
      lua_pushcfunction(L, f);
      lua_call(L, 0, 0);
      // This also drops the caller's own arguments, so pmain must fetch its userdata pointer
      // before calling openlibs.
      lua_settop(L, 0);
    }
  }
  lua_pushstring(L, "print");
  lua_rawget(L, LUA_GLOBALSINDEX);
  bool haveprint = !lua_isnil(L, -1);
  lua_pop(L, 1);
  if (!haveprint) lua_register(L, "print", r_print);
  setfield(L, "io", "write", r_write);
  setfield(L, "io", "read", r_read);
  setfield(L, "os", "clock", r_clock);
  return 0;
}

// Calls the chunk below its narg arguments and discards the results. On failure it returns 1 with
// the error message on top, where report expects it.
static int docall(lua_State* L, int narg) {
  int base = lua_gettop(L) - narg;
  return lua_pcall(L, narg, 0, 0) != 0 ? (void)base, 1 : 0;
}

// A status other than 0 means loading failed: the chunk is not run, and the loader's message is
// reported in the same way.
static int dochunk(lua_State* L, int status) {
  if (status == 0) status = docall(L, 0);
  return report(L, status);
}

static int loadstdin(lua_State* L) {
  std::string s;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), stdin)) > 0) s.append(buf, n);
  // The leading "=" makes Lua show the name as it stands, "stdin", in messages.
  return luaL_loadbuffer(L, s.data(), s.size(), "=stdin");
}

static void usage() {
  fprintf(stderr,
          "usage: %s [options] [script [args]]\n"
          "Available options are:\n"
          "  -e stat  execute string `stat'\n"
          "  -v       show version information\n"
          "  --help   show this help\n"
          "  --       stop handling options\n"
          "  -        execute stdin\n",
          progname);
}

// Carries the command line into pmain through the single pointer lua_cpcall passes, and the exit
// status back out.
struct Args {
  int argc;
  char** argv;
  int status;
};

// Runs under lua_cpcall, so an error raised during setup comes back to main as a status instead of
// ending the process.
static int pmain(lua_State* L) {
  Args* a = (Args*)lua_touserdata(L, 1);
  int argc = a->argc;
  char** argv = a->argv;
  openlibs(L);
  int i = 1;
  int ran = 0;
  for (; i < argc; i++) {
    const char* o = argv[i];
    if (o[0] != '-') break;
    if (strcmp(o, "--") == 0) {
      i++;
      break;
    }
    // A lone "-" is left at position i, where it counts as the script and means stdin.
    if (strcmp(o, "-") == 0) break;
    if (strcmp(o, "--help") == 0 || strcmp(o, "-h") == 0) {
      usage();
      a->status = 0;
      return 0;
    }
    if (strcmp(o, "-v") == 0) {
      printf("%s  %s\n", LUA_VERSION, LUA_COPYRIGHT);
      // Records that an option did some work, so stdin is not read when no script follows.
      ran = 1;
      continue;
    }
    if (strncmp(o, "-e", 2) == 0) {
      // The chunk may be joined, as in "-eprint(1)", or be the next argument, which ++i then
      // consumes.
      const char* chunk = o[2] ? o + 2 : (i + 1 < argc ? argv[++i] : NULL);
      if (chunk == NULL) {
        usage();
        a->status = 1;
        return 0;
      }
      ran = 1;
      if (dochunk(L, luaL_loadbuffer(L, chunk, strlen(chunk), "=<command line>")) != 0) {
        a->status = 1;
        return 0;
      }
      continue;
    }
    usage();
    a->status = 1;
    return 0;
  }
  if (i < argc) {
    // arg: the script at 0, its arguments from 1, the runner and options below 0
    lua_newtable(L);
    for (int j = 0; j < argc; j++) {
      // For "lua -v a.lua x", i is 2: "lua" goes to -2, "-v" to -1, "a.lua" to 0 and "x" to 1,
      // with n = 1.
      lua_pushnumber(L, j - i);
      lua_pushstring(L, argv[j]);
      lua_rawset(L, -3);
    }
    lua_pushliteral(L, "n");
    lua_pushnumber(L, argc - i - 1);
    lua_rawset(L, -3);
    lua_pushliteral(L, "arg");
    // Moves the key below the table, since rawset expects the key first and the value on top.
    lua_insert(L, -2);
    lua_rawset(L, LUA_GLOBALSINDEX);
    int status = strcmp(argv[i], "-") == 0 ? loadstdin(L) : luaL_loadfile(L, argv[i]);
    a->status = dochunk(L, status) ? 1 : 0;
    return 0;
  }
  if (!ran) a->status = dochunk(L, loadstdin(L)) ? 1 : 0;
  return 0;
}

int main(int argc, char** argv) {
  lua_State* L = lua_open();
  if (L == NULL) {
    l_message("cannot create state: not enough memory");
    return EXIT_FAILURE;
  }
  Args a{argc, argv, 0};
  int status = lua_cpcall(L, pmain, &a);
  report(L, status);
  lua_close(L);
  fflush(stdout);
  // status covers errors that escaped pmain; a.status covers bad options and failed chunks. Either
  // one makes the program fail.
  return (status || a.status) ? EXIT_FAILURE : EXIT_SUCCESS;
}
