#include "platform/qt/qt_message_loop.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/ui/gui_calls.h"

namespace platform::qt {
namespace {

// The tasks travel in our own queue, under our own lock; Qt carries only a
// wake-up call by name, which Qt makes, delivers and frees itself. A functor
// or an event made here would be written on the posting thread and read
// and freed on the GUI thread under Qt's locks alone, which the thread
// sanitizer cannot see; this way every task's hand-over goes through a lock
// it does see.
class Mailbox : public QObject {
  Q_OBJECT

 public:
  // One call per posted task, each taking the oldest, so the tasks run in
  // the order they were posted and each where its call stands among the
  // other events.
  Q_INVOKABLE void RunOldest();
};

struct Tasks {
  std::mutex lock;
  std::deque<std::function<void()>> queue;
  Mailbox* mailbox = nullptr;  // made on the application's thread with it
};

Tasks& Pending() {
  static auto* tasks = new Tasks;  // posted to by workers until the process ends
  return *tasks;
}

// The application's thread while its mailbox stands, kept apart from the
// application itself: a worker that asks where it runs while the
// application is being destroyed reads these, never the dying object.
std::atomic<std::thread::id> g_appThread{};
std::atomic<bool> g_appGone{false};

// When the application goes, so do its mailbox and the tasks it did not
// run, as Qt would drop its own queued calls.
void DropMailbox() {
  Tasks& t = Pending();
  std::deque<std::function<void()>> dropped;
  Mailbox* mailbox = nullptr;
  {
    std::lock_guard lock(t.lock);
    dropped.swap(t.queue);
    mailbox = std::exchange(t.mailbox, nullptr);
  }
  g_appGone.store(true);
  g_appThread.store(std::thread::id{});
  delete mailbox;
}

// Made as the application is: on its thread, so that nothing of the
// mailbox is written on a worker and read by Qt on the GUI thread.
void MakeMailbox() {
  Tasks& t = Pending();
  std::lock_guard lock(t.lock);
  if (t.mailbox) return;
  g_appThread.store(std::this_thread::get_id());
  g_appGone.store(false);
  t.mailbox = new Mailbox;
  qAddPostRoutine(DropMailbox);
}

void Mailbox::RunOldest() {
  Tasks& t = Pending();
  std::function<void()> task;
  {
    std::lock_guard lock(t.lock);
    if (t.queue.empty()) return;
    task = std::move(t.queue.front());
    t.queue.pop_front();
  }
  task();
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(MakeMailbox)

std::shared_ptr<QtMessageLoop> QtMessageLoop::Gui() {
  static auto loop = [] {
    auto made = std::make_shared<QtMessageLoop>();
    platform::ui::SetGuiLoop(made);  // the GUI thread's waits serve workers' calls
    return made;
  }();
  return loop;
}

bool QtMessageLoop::InLoopThread() const {
  if (g_appGone.load()) return false;
  const std::thread::id app = g_appThread.load();
  if (app != std::thread::id{}) return std::this_thread::get_id() == app;
  // An application whose mailbox is not made yet.
  return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

bool QtMessageLoop::Post(std::function<void()> task) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QCoreApplication::closingDown()) return false;
  if (InLoopThread()) MakeMailbox();  // an application made before this file's start-up hook
  Tasks& t = Pending();
  std::lock_guard lock(t.lock);
  if (!t.mailbox) return false;
  t.queue.push_back(std::move(task));
  // Under the lock: the wake-ups go out in the order of the tasks, and the
  // mailbox cannot be dropped meanwhile.
  QMetaObject::invokeMethod(t.mailbox, "RunOldest", Qt::QueuedConnection);
  return true;
}

}  // namespace platform::qt

#include "qt_message_loop.moc"
