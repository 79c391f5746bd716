#pragma once
// The one seam through which the core asks the user something: the
// Retry/Cancel fault box and plain notices. The GUI installs a handler that
// shows real boxes on the GUI thread (blocking the asking worker until the
// user answers); tests and headless runs install a scripted one. Nothing
// here ends the process: Cancel only tells the caller to give up the work at
// hand.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::ui {

enum class FaultAnswer { Retry, Cancel };
enum class NoticeKind { Information, Warning, Error };

class DialogHandler {
 public:
  virtual ~DialogHandler() = default;
  virtual FaultAnswer AskFault(const std::string& caption, const std::string& text) = 0;
  virtual void ShowNotice(const std::string& caption, const std::string& text, NoticeKind kind) = 0;
  // A Yes/No question; by default a fault box whose Retry means Yes, so the
  // headless default answers No and scripted tests queue Retry for Yes.
  virtual bool AskYesNo(const std::string& caption, const std::string& text) {
    return AskFault(caption, text) == FaultAnswer::Retry;
  }
};

// Asks the installed handler. Safe from any thread.
FaultAnswer AskFault(const std::string& caption, const std::string& text);
void ShowNotice(const std::string& caption, const std::string& text,
                NoticeKind kind = NoticeKind::Information);
bool AskYesNo(const std::string& caption, const std::string& text);

// Installs a handler (null restores the headless default) and returns the
// previous one.
std::shared_ptr<DialogHandler> SetDialogHandler(std::shared_ptr<DialogHandler> handler);

// Default without a GUI: writes the box to standard error and answers Cancel.
class HeadlessDialogs : public DialogHandler {
 public:
  FaultAnswer AskFault(const std::string& caption, const std::string& text) override;
  void ShowNotice(const std::string& caption, const std::string& text, NoticeKind kind) override;
};

// Answers from a queue given in advance (then the default answer) and
// records everything it was asked. Thread-safe.
class ScriptedDialogs : public DialogHandler {
 public:
  struct Record {
    bool fault = false;  // true for a fault box, false for a notice
    std::string caption;
    std::string text;
    FaultAnswer answer = FaultAnswer::Cancel;  // what a fault box answered
    NoticeKind kind = NoticeKind::Information;
  };

  explicit ScriptedDialogs(FaultAnswer default_answer = FaultAnswer::Cancel)
      : default_answer_(default_answer) {}

  void QueueAnswers(std::initializer_list<FaultAnswer> answers);
  void SetDefaultAnswer(FaultAnswer answer);

  std::vector<Record> Records() const;
  std::size_t FaultCount() const;
  // Waits until at least `count` fault boxes were asked; false on time-out.
  bool WaitForFaults(std::size_t count, int timeout_ms) const;

  FaultAnswer AskFault(const std::string& caption, const std::string& text) override;
  void ShowNotice(const std::string& caption, const std::string& text, NoticeKind kind) override;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::deque<FaultAnswer> queued_;
  FaultAnswer default_answer_;
  std::vector<Record> records_;
  std::size_t faults_ = 0;
};

}  // namespace platform::ui
