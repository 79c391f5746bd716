#pragma once
// How much stack the calling thread has left. Readers of outside input that
// recurse once per nesting level of their input check it on every level and
// refuse input nested deeper than the stack can hold: a fixed count alone
// holds only for the frame sizes of one build and for one stack size, and
// sanitizer builds have frames several times larger, small worker stacks
// far less room.
#include <cstddef>

namespace foundation {

// Bytes between the calling frame and the low end of this thread's stack
// (the stack grows down); the largest value when the end cannot be found.
std::size_t StackLeft();

// What a recursive reader leaves untouched: room for unwinding its refusal,
// destroying what it built and the caller's work afterwards. Larger in
// sanitizer builds, whose frames (and unwinder) need more.
std::size_t StackReserve();

// True while more than StackReserve() is left: one more level may recurse.
inline bool StackRoomLeft() { return StackLeft() > StackReserve(); }

}  // namespace foundation
