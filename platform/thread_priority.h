#pragma once
// Priority of the calling thread among the normally scheduled threads.

namespace platform {

// Raises the calling thread a little above normal priority, where the
// system allows it (an unprivileged process may only lower its own
// priority). False when the system refused; the priority is then unchanged.
bool RaiseThreadPriority();

// Puts the calling thread back to the priority it had before
// RaiseThreadPriority; nothing when that did not raise it.
void RestoreThreadPriority();

}  // namespace platform
