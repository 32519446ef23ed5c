/* The interface of game-state plug-in libraries (shared objects whose names contain ".vnmod").
 * A plug-in exports two C functions:
 *   VnHandler* CreateHandler(void);        a new handler object, or null on failure
 *   void DestroyHandler(VnHandler* obj);   frees an object made by CreateHandler
 * The object's first member points to its table of operations, in this order. Every
 * operation takes the object first; booleans are ints (0 = false). The destructor slot is
 * never called by the engine (it calls DestroyHandler). */
#ifndef TB_CORE_VNMOD_H
#define TB_CORE_VNMOD_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VnHandler VnHandler;

typedef struct VnHandlerOps {
  void (*destroy)(VnHandler* self);
  /* Non-zero: the change is handled and no later handler sees it. */
  int (*set)(VnHandler* self, const char* key, const char* value);
  /* The value to read for the key (return value unchanged when not interested). The text must
   * stay valid until the next call into the object. */
  const char* (*get)(VnHandler* self, const char* key, const char* value);
  int (*queryRestartMode)(VnHandler* self);
  int (*queryJumpToMenu)(VnHandler* self);
  int (*queryMuteGame)(VnHandler* self);
  int (*hold)(VnHandler* self);
} VnHandlerOps;

struct VnHandler {
  const VnHandlerOps* ops;
};

typedef VnHandler* (*VnCreateHandlerFn)(void);
typedef void (*VnDestroyHandlerFn)(VnHandler*);

#ifdef __cplusplus
}
#endif

#endif
