#pragma once
// Running work on a thread with a stack of a chosen size, and measuring how
// much of that stack the work used.
#include <cstddef>
#include <functional>

namespace testsupport {

// Runs `work` on a thread of its own whose stack is `stackBytes` long (with
// an unmapped guard page below it, so an overflow faults rather than
// corrupts), waits for it, and rethrows what it threw. Returns the most
// stack the work used below the thread's first frame: the stack is filled
// with a pattern before the thread starts and scanned once it has ended.
// Under the thread sanitizer the thread gets room on top for the runtime's
// thread-local block, so the work still has `stackBytes` of its own.
std::size_t RunOnStack(std::size_t stackBytes, const std::function<void()>& work);

}  // namespace testsupport
