// Room on the native (C) stack of the running thread, for guards against deep native recursion.
#pragma once

// Limits on this thread's stack, looked up once per thread. All null when its bounds are not
// known; the guards then fall back to counts.
struct LuaCStack {
  const char* lo;      // lowest usable address (the stack grows down towards it)
  const char* hi;      // just above the highest
  const char* refuse;  // below this, nesting a resume or a pattern step is refused
  const char* error;   // below this, a nested call raises "C stack overflow"
  const char* fatal;   // below this, even the handling of that error stops
  int looked_up;
  // Frames on this stack that an error must unwind as an exception (code outside the runtime,
  // or runtime code holding objects with destructors), entered and not yet left. Errors are
  // recovered by longjmp only when none was entered since the protected call they go back to.
  int guarded;
};

// Initial-exec: the runtime is linked into programs, and a global-dynamic access would cost a
// call on every guarded call.
extern __thread LuaCStack luai_cstack __attribute__((tls_model("initial-exec")));

void luaI_cstackinit();

inline const LuaCStack& luaI_cstack() {
  if (!luai_cstack.looked_up) luaI_cstackinit();
  return luai_cstack;
}

inline bool luaI_cstackknown() { return luaI_cstack().lo != nullptr; }

// Whether the caller's frame is below limit (one of the fields above) on this thread's stack.
inline bool luaI_cstackbelow(const char* limit) {
  const char* sp = static_cast<const char*>(__builtin_frame_address(0));
  return sp < limit && sp >= luai_cstack.lo;
}

// Marks the enclosing scope as a frame an error must unwind (it owns objects with destructors).
class LuaGuardedFrame {
 public:
  LuaGuardedFrame() { luai_cstack.guarded++; }
  ~LuaGuardedFrame() { luai_cstack.guarded--; }
  LuaGuardedFrame(const LuaGuardedFrame&) = delete;
  LuaGuardedFrame& operator=(const LuaGuardedFrame&) = delete;
};
