#pragma once
// One running instance per installation: a lock file in the user's runtime folder, and a
// local socket on which a later instance asks the running one to raise its window.
#include <string>

namespace platform {

// The user's runtime folder: $XDG_RUNTIME_DIR, else a private folder in the system's temporary
// folder ($TMPDIR or /tmp, "tansybrook-<uid>", made with mode 0700). A fallback that is not a
// real folder owned by this user is refused (empty, one line on stderr); one open to others is
// made private. No trailing '/'.
std::string RuntimeFolder();

// Takes the instance lock named by the text (any characters; the file name is derived from
// it). True: this process is the first and now listens for raise requests. False: another
// process holds the lock (or the lock file cannot be made).
bool AcquireInstanceLock(const std::string& name);
// Asks the process holding the named lock to raise its window; false when nobody listens.
bool SendRaiseRequest(const std::string& name);
// True once for each raise request that arrived (polled by the message loop).
bool PollRaiseRequest();
// Gives the lock up and stops listening.
void ReleaseInstanceLock();

// The file name stem used for a lock name (exposed for tests).
std::string InstanceFileStem(const std::string& name);

}  // namespace platform
