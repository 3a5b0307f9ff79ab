#pragma once
// Whether a process of this machine still exists, for a client that must
// tell a dead server from a live one.

namespace platform {

// False only when no process `pid` exists; a process of another user, which
// this one may not signal or open, counts as existing.
bool ProcessExists(int pid);

// This process's ID.
int CurrentProcessId();

}  // namespace platform
