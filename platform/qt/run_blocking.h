#pragma once
// A long call that the GUI thread must wait for (a logon round, a settings
// download) without freezing: the call runs on a worker thread while the GUI
// thread waits in a local event loop that keeps painting and serves the calls
// of workers (their boxes), but takes no keyboard or mouse input. So it is
// no place to wait for the server (platform/ui/server_waits.h) unless a
// window says that the program waits (ProgressShown): what a window asks
// of the server runs on a worker of its own and tells the window when it is
// over.
#include <QWidget>
#include <functional>

class QEventLoop;

namespace platform::qt {

// Runs `work` and returns when it has ended; an exception it throws comes
// out here. `window` (may be null) shows the busy cursor meanwhile. Called
// off the GUI thread it simply runs `work`.
void RunBlocking(const std::function<void()>& work, QWidget* window = nullptr);

namespace detail {
// Runs `work` on a worker thread while the calling (GUI) thread runs `loop`
// until it has ended; an exception it throws comes out here. The loop takes
// input while `takesInput` says so, asked again whenever the loop is quit.
// `windowWaits`: the worker's waits for a server are the window's.
void RunOnWorker(const std::function<void()>& work, QEventLoop& loop, const std::function<bool()>& takesInput,
                 bool windowWaits);
}  // namespace detail

}  // namespace platform::qt
