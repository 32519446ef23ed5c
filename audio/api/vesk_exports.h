// The C interface of libVeskAPI.so, for programs that link it. Strings belong
// to the caller and are read during the call; the window handle is not used.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

#define VESK_API __attribute__((visibility("default")))

// Opens the archives of the data folder and loads their projects; once.
VESK_API void VeskInit(const char* dataFolder, void* window);
// The most event parameters a patch declares (a project with more is refused
// at load).
#define VESK_MAX_EVENT_PARAMETERS 8

// Plays the patch of that name ("0x" and 8 hex digits: the patch id). One
// trailing double per event parameter the patch declares; a caller that does
// not know the count passes VESK_MAX_EVENT_PARAMETERS doubles, as more are
// never read. "Pause" and "Unpause" stop and restart the output.
VESK_API void VeskEvent(const char* name, ...);
// An event with one float value.
VESK_API void VeskEvent_F(const char* name, float value);
// Stops the output and frees everything; VeskInit may run again afterwards.
VESK_API void VeskShutdown(void);

#ifdef __cplusplus
}
#endif
