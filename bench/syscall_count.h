#pragma once
// Counts the system calls one thread makes, with strace attached to that
// thread alone (other threads of the process, such as the simulator's,
// are not seen). Calls into the vDSO, such as clock_gettime, are no
// system calls and are not counted.

#include <functional>

namespace bench {

// The system calls the calling thread makes while `body` runs, less those
// the attaching and detaching cost; -1 when strace is not at hand or
// cannot attach. Tracing slows every call down, so a body that races a
// line may take another path than it would untraced.
long CountSystemCalls(const std::function<void()>& body);

}  // namespace bench
