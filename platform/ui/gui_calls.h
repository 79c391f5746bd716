#pragma once
// Calls that a worker makes on the GUI thread and waits for (a box asked from
// a worker, a print dialog). The GUI thread serves them from its event loop
// and also from every wait of its own (a local loop, the join of a worker), so
// a worker that asks while the GUI thread waits for it cannot deadlock the
// program. Once the program begins to shut down (BeginShutdown), calls that
// have not started are released unrun and their callers take the answer of
// a cancelled box.
#include <functional>
#include <memory>

#include "platform/ui/window_messages.h"

namespace platform::ui {

// Declares the GUI thread's loop (the GUI does so once at start-up); null
// forgets it (tests).
void SetGuiLoop(std::shared_ptr<MessageLoop> loop);
// True on the GUI thread; false when there is no GUI.
bool IsGuiThread();

// Runs `call` on the GUI thread and waits until it has returned; runs it at
// once on the GUI thread itself or when there is no GUI. False when it did
// not run: the program is shutting down, or the GUI loop no longer runs tasks.
bool CallOnGuiThread(const std::function<void()>& call);

// On the GUI thread: runs the calls that are waiting now, in the order they
// were made (after BeginShutdown it releases them unrun). Returns how many
// were handled.
std::size_t ServeGuiCalls();

// Waits until `done` returns true. On the GUI thread it serves the calls of
// workers meanwhile; elsewhere it just waits. `done` is asked at least every
// few milliseconds and whenever a call arrives.
void WaitServingGuiCalls(const std::function<bool()>& done);

namespace detail {
// BeginShutdown calls this to release the callers whose calls have not begun.
void ReleaseGuiCallsForShutdown();
}  // namespace detail

}  // namespace platform::ui
