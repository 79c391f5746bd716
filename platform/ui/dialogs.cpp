#include "platform/ui/dialogs.h"

#include <chrono>
#include <cstdio>

namespace platform::ui {
namespace {

std::mutex g_handler_mutex;
std::shared_ptr<DialogHandler>& HandlerSlot() {
  static std::shared_ptr<DialogHandler> handler = std::make_shared<HeadlessDialogs>();
  return handler;
}

std::shared_ptr<DialogHandler> Current() {
  std::lock_guard lock(g_handler_mutex);
  return HandlerSlot();
}

}  // namespace

FaultAnswer AskFault(const std::string& caption, const std::string& text) {
  // The handler is called outside the slot lock: a box may take minutes.
  return Current()->AskFault(caption, text);
}

void ShowNotice(const std::string& caption, const std::string& text, NoticeKind kind) {
  Current()->ShowNotice(caption, text, kind);
}

bool AskYesNo(const std::string& caption, const std::string& text) { return Current()->AskYesNo(caption, text); }

std::shared_ptr<DialogHandler> SetDialogHandler(std::shared_ptr<DialogHandler> handler) {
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

void ScriptedDialogs::QueueAnswers(std::initializer_list<FaultAnswer> answers) {
  std::lock_guard lock(mutex_);
  queued_.insert(queued_.end(), answers.begin(), answers.end());
}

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
  ++faults_;
  changed_.notify_all();
  return answer;
}

void ScriptedDialogs::ShowNotice(const std::string& caption, const std::string& text, NoticeKind kind) {
  std::lock_guard lock(mutex_);
  records_.push_back({false, caption, text, FaultAnswer::Cancel, kind});
  changed_.notify_all();
}

}  // namespace platform::ui
