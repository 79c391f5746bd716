/*
 * Passes the program's dialogs to one replaceable DialogHandler, held in a slot that starts with
 * HeadlessDialogs. The Ask functions and ShowNotice call the handler on the caller's thread and
 * return when it does. PostNotice instead queues the notice under its caption and leaves it to a
 * detached thread, so notices of one caption appear in order while different captions do not wait
 * for each other. HeadlessDialogs writes to stderr and refuses or cancels; ScriptedDialogs answers
 * from queues filled beforehand and records what it was asked.
 */
#include "platform/ui/dialogs.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <system_error>
#include <thread>

#include "platform/paths/paths.h"

namespace platform::ui {
namespace {

std::mutex g_handler_mutex;
std::shared_ptr<DialogHandler>& HandlerSlot() {
  // A static inside the function is built on first use, so a dialog raised during the start of the
  // program still finds a handler.
  static std::shared_ptr<DialogHandler> handler = std::make_shared<HeadlessDialogs>();
  return handler;
}

// Returns a shared pointer, so a handler replaced during a call lives on until that call has
// finished.
std::shared_ptr<DialogHandler> Current() {
  std::lock_guard lock(g_handler_mutex);
  return HandlerSlot();
}

// Notices posted and not yet closed. Never destroyed: the thread that shows
// them may still be at work while the process ends.
// One queue per caption, each shown by a thread of its own.
struct PostedNotices {
  struct Notice {
    std::string caption;
    std::string text;
    NoticeKind kind;
    std::function<void()> seen;
  };
  struct Queue {
    std::deque<Notice> notices;
    bool showing = false;  // a thread shows them
  };
  std::mutex mutex;
  std::condition_variable done;
  std::map<std::string, Queue> queues;  // by caption
  std::size_t open = 0;  // queued or being shown
};

PostedNotices& Posted() {
  static auto* posted = new PostedNotices;
  return *posted;
}

// Shows the queued notices of one caption in turn; ends when none is left.
void ShowPostedNotices(std::string caption) {
  PostedNotices& p = Posted();
  for (;;) {
    PostedNotices::Notice notice;
    {
      std::lock_guard lock(p.mutex);
      PostedNotices::Queue& queue = p.queues[caption];
      // The check and the erase happen under the lock that PostNotice takes to add a notice, so
      // none can slip in between and be left without a thread.
      if (queue.notices.empty()) {
        // The showing flag goes with the queue, so the next notice with this caption starts a new
        // thread.
        p.queues.erase(caption);
        return;
      }
      notice = std::move(queue.notices.front());
      queue.notices.pop_front();
    }
    // Called without the lock, so further notices can be posted while this one is on screen.
    Current()->ShowNotice(notice.caption, notice.text, notice.kind);
    // Runs before the count goes down, so WaitForPostedNotices also waits for this callback. A
    // callback that waits there itself would wait for its own notice until the timeout.
    if (notice.seen) notice.seen();
    std::lock_guard lock(p.mutex);
    --p.open;
    p.done.notify_all();
  }
}

}  // namespace

BoxAnswer RefusingAnswer(QuestionButtons buttons) {
  return buttons == QuestionButtons::YesNo ? BoxAnswer::No : BoxAnswer::Cancel;
}

const char* AnswerName(BoxAnswer answer) {
  switch (answer) {
    case BoxAnswer::Yes: return "yes";
    case BoxAnswer::No: return "no";
    case BoxAnswer::Ok: return "ok";
    case BoxAnswer::Cancel: return "cancel";
  }
  // Reached only by a value outside the enumeration.
  return "cancel";
}

FaultAnswer AskFault(const std::string& caption, const std::string& text) {
  // The handler is called outside the slot lock: a box may take minutes.
  return Current()->AskFault(caption, text);
}

void ShowNotice(const std::string& caption, const std::string& text, NoticeKind kind) {
  Current()->ShowNotice(caption, text, kind);
}

BoxAnswer AskQuestion(const std::string& caption, const std::string& text, QuestionButtons buttons,
                      BoxIcon icon) {
  return Current()->AskQuestion(caption, text, buttons, icon);
}

void PostNotice(const std::string& caption, const std::string& text, NoticeKind kind, std::function<void()> seen) {
  PostedNotices& p = Posted();
  std::lock_guard lock(p.mutex);
  // Creates the queue, with showing false, when the caption has none.
  PostedNotices::Queue& queue = p.queues[caption];
  queue.notices.push_back({caption, text, kind, std::move(seen)});
  ++p.open;
  // The running thread will come to this notice after those ahead of it. A second thread would
  // show two notices of one caption at the same time.
  if (queue.showing) return;
  queue.showing = true;
  // Nobody joins it: it ends by itself once the queue is empty, and what it
  // touches is never destroyed.
  std::thread(ShowPostedNotices, caption).detach();
}

bool WaitForPostedNotices(int timeoutMs) {
  PostedNotices& p = Posted();
  std::unique_lock lock(p.mutex);
  // Waits for the notices of all captions together, including those posted during the wait; false
  // when some are still open at the timeout.
  return p.done.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return p.open == 0; });
}

std::optional<std::string> AskFileName(const FileDialogRequest& request) {
  if (!request.initialDir.empty()) return Current()->AskFileName(request);
  // Left to itself a dialog opens in the process's working directory,
  // wherever the program happened to be started from.
  std::filesystem::path folder = paths::ProgramFolder();
  std::error_code ec;
  // If no absolute path can be made, the folder is used as ProgramFolder gave it; the error code
  // form reports this without throwing.
  if (std::filesystem::path full = std::filesystem::absolute(folder, ec); !ec) folder = std::move(full);
  FileDialogRequest started = request;
  started.initialDir = folder.string();
  return Current()->AskFileName(started);
}

std::shared_ptr<DialogHandler> SetDialogHandler(std::shared_ptr<DialogHandler> handler) {
  // Null stands for the headless handler, so the slot is never empty and Current() can be called
  // through without a check.
  if (!handler) handler = std::make_shared<HeadlessDialogs>();
  std::lock_guard lock(g_handler_mutex);
  auto previous = HandlerSlot();
  HandlerSlot() = std::move(handler);
  return previous;
}

FaultAnswer HeadlessDialogs::AskFault(const std::string& caption, const std::string& text) {
  std::fprintf(stderr, "[%s] %s -> Cancel\n", caption.c_str(), text.c_str());
  return FaultAnswer::Cancel;
}

void HeadlessDialogs::ShowNotice(const std::string& caption, const std::string& text, NoticeKind) {
  std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
}

BoxAnswer HeadlessDialogs::AskQuestion(const std::string& caption, const std::string& text,
                                       QuestionButtons buttons, BoxIcon) {
  // Refuses, since nobody is there to agree: No for a Yes/No question, Cancel for other button
  // sets.
  const BoxAnswer answer = RefusingAnswer(buttons);
  std::fprintf(stderr, "[%s] %s -> %s\n", caption.c_str(), text.c_str(), AnswerName(answer));
  return answer;
}

std::optional<std::string> HeadlessDialogs::AskFileName(const FileDialogRequest& request) {
  std::fprintf(stderr, "[%s dialog] %s -> cancel\n", request.save ? "save" : "open", request.filter.c_str());
  return std::nullopt;
}

void ScriptedDialogs::QueueQuestionAnswers(std::initializer_list<BoxAnswer> answers) {
  std::lock_guard lock(mutex_);
  // Added at the end, so answers queued by several calls are used in the order they were given.
  queuedQuestions_.insert(queuedQuestions_.end(), answers.begin(), answers.end());
}

void ScriptedDialogs::QueueFileAnswers(std::initializer_list<std::optional<std::string>> answers) {
  std::lock_guard lock(mutex_);
  queuedFiles_.insert(queuedFiles_.end(), answers.begin(), answers.end());
}

std::vector<ScriptedDialogs::FileRecord> ScriptedDialogs::FileRecords() const {
  std::lock_guard lock(mutex_);
  return fileRecords_;
}

BoxAnswer ScriptedDialogs::AskQuestion(const std::string& caption, const std::string& text,
                                       QuestionButtons buttons, BoxIcon) {
  std::lock_guard lock(mutex_);
  // Used when the queue has run dry: an unscripted question is refused, as it is without a screen.
  BoxAnswer answer = RefusingAnswer(buttons);
  if (!queuedQuestions_.empty()) {
    answer = queuedQuestions_.front();
    queuedQuestions_.pop_front();
  }
  // The fault answer is only a filler here; the question flag and questionAnswer set below carry
  // the result.
  Record record{false, caption, text, FaultAnswer::Cancel, NoticeKind::Information};
  record.question = true;
  record.questionAnswer = answer;
  records_.push_back(std::move(record));
  changed_.notify_all();
  return answer;
}

std::optional<std::string> ScriptedDialogs::AskFileName(const FileDialogRequest& request) {
  std::lock_guard lock(mutex_);
  // Stays nullopt, a cancelled dialog, when nothing is queued. A queued nullopt scripts the same
  // cancel on purpose.
  std::optional<std::string> answer;
  if (!queuedFiles_.empty()) {
    answer = queuedFiles_.front();
    queuedFiles_.pop_front();
  }
  fileRecords_.push_back({request, answer});
  return answer;
}

void ScriptedDialogs::QueueAnswers(std::initializer_list<FaultAnswer> answers) {
  std::lock_guard lock(mutex_);
  queued_.insert(queued_.end(), answers.begin(), answers.end());
}

// Applies to faults asked once the queued answers are used up; queued ones still go first.
void ScriptedDialogs::SetDefaultAnswer(FaultAnswer answer) {
  std::lock_guard lock(mutex_);
  default_answer_ = answer;
}

std::vector<ScriptedDialogs::Record> ScriptedDialogs::Records() const {
  std::lock_guard lock(mutex_);
  return records_;
}

std::size_t ScriptedDialogs::FaultCount() const {
  std::lock_guard lock(mutex_);
  return faults_;
}

bool ScriptedDialogs::WaitForFaults(std::size_t count, int timeout_ms) const {
  std::unique_lock lock(mutex_);
  // faults_ counts from the start and is not reset by waiting, so after two faults a wait for one
  // more must ask for 3.
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                           [&] { return faults_ >= count; });
}

FaultAnswer ScriptedDialogs::AskFault(const std::string& caption, const std::string& text) {
  std::lock_guard lock(mutex_);
  FaultAnswer answer = default_answer_;
  if (!queued_.empty()) {
    answer = queued_.front();
    queued_.pop_front();
  }
  records_.push_back({true, caption, text, answer, NoticeKind::Error});
  // Changed under the same lock as the record, so a thread woken by WaitForFaults finds the
  // matching entry in Records().
  ++faults_;
  changed_.notify_all();
  return answer;
}

void ScriptedDialogs::ShowNotice(const std::string& caption, const std::string& text, NoticeKind kind) {
  std::unique_lock lock(mutex_);
  records_.push_back({false, caption, text, FaultAnswer::Cancel, kind});
  // Announced before the hold below, so the record can be seen while the notice is still open.
  changed_.notify_all();
  // The wait releases the mutex, which lets CloseNotices in to end it. Without a hold it returns
  // at once.
  changed_.wait(lock, [this] { return !holdNotices_; });
}

void ScriptedDialogs::HoldNotices() {
  std::lock_guard lock(mutex_);
  // Affects notices shown from now on; each blocks the thread showing it until CloseNotices.
  holdNotices_ = true;
}

void ScriptedDialogs::CloseNotices() {
  std::lock_guard lock(mutex_);
  // Lets go every notice being held and also ends the hold, so later ones return at once until
  // HoldNotices is called again.
  holdNotices_ = false;
  changed_.notify_all();
}

}  // namespace platform::ui
