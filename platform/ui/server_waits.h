#pragma once
// The window's thread never waits for a server. An answer that is slow or
// lost would hold every window of the program for the request's whole
// time-out: nothing painted, keys and clicks held back, menus shut. What a
// window asks of a server runs on a worker; the window says that it is
// asking and is told the answer, or the time-out, when it comes.
//
// Every wait for the trading server (a request, a connect, a logon
// exchange) reports itself here before it begins. One made on the window's
// thread, or on a worker that the window's thread waits for in a local loop
// that takes no input (platform::qt::RunBlocking), holds the window: the
// handler is told. The program writes a log line; the test suites fail the
// test, so that no such wait comes back unseen.
//
// The start of the program, the logon rounds and a registration wait in
// such a loop by design, each behind a window of its own that says so and
// keeps painting: they wait under ProgressShown, and hold nothing.
#include <functional>
#include <string>
#include <thread>

namespace platform::ui {

// Declares the window's thread (the calling one by default; an id of no
// thread forgets it). The GUI's message loop (SetGuiLoop) declares its own;
// the program and the GUI test suites declare their main thread at once,
// before any window exists.
void DeclareWindowThread(std::thread::id thread = std::this_thread::get_id());
// True on the window's thread.
bool IsWindowThread();

// A wait for a server is about to begin on the calling thread; `what` names
// it in the report.
void NoteServerWait(const std::string& what);

// Told of each wait that holds the window; empty: a line on standard error.
using ServerWaitHandler = std::function<void(const std::string& what)>;
// Installs the handler, returns the one it replaces.
ServerWaitHandler SetServerWaitHandler(ServerWaitHandler handler);

// While one lives, the waits of the thread that made it are the window's:
// the window's thread waits for this thread to end its work.
class WindowWaitsForThisThread {
 public:
  WindowWaitsForThisThread();
  ~WindowWaitsForThisThread();
  WindowWaitsForThisThread(const WindowWaitsForThisThread&) = delete;
  WindowWaitsForThisThread& operator=(const WindowWaitsForThisThread&) = delete;

 private:
  bool m_before;
};

// While one lives, a window says that the program waits and keeps painting
// (the start, the logon rounds, a registration): the waits its workers make
// for it hold nothing. A wait on the window's thread itself still does, as
// nothing paints then.
class ProgressShown {
 public:
  ProgressShown();
  ~ProgressShown();
  ProgressShown(const ProgressShown&) = delete;
  ProgressShown& operator=(const ProgressShown&) = delete;
};

}  // namespace platform::ui
