#pragma once
// The one seam through which the program asks the user something: the
// Retry/Cancel fault box, plain notices, Yes/No and OK/Cancel questions and
// the open/save file dialogs. The GUI installs a handler that
// shows real boxes on the GUI thread (blocking the asking worker until the
// user answers); tests and headless runs install a scripted one. Nothing
// here ends the process: Cancel only tells the caller to give up the work at
// hand.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {

enum class FaultAnswer { Retry, Cancel };
enum class NoticeKind { Information, Warning, Error };

// A question box: its buttons, its icon and the button pressed.
enum class QuestionButtons { YesNo, OkCancel };
enum class BoxIcon { None, Information, Question, Warning, Error };
enum class BoxAnswer { Yes, No, Ok, Cancel };
// The answer of a box nobody can see: No for Yes/No, Cancel for OK/Cancel.
BoxAnswer RefusingAnswer(QuestionButtons buttons);
const char* AnswerName(BoxAnswer answer);  // "yes", "no", "ok", "cancel"

// Options of the file dialogs, with the values the callers pass.
inline constexpr unsigned OFN_OVERWRITEPROMPT = 0x2;
inline constexpr unsigned OFN_HIDEREADONLY = 0x4;
inline constexpr unsigned OFN_NOCHANGEDIR = 0x8;
inline constexpr unsigned OFN_PATHMUSTEXIST = 0x800;
inline constexpr unsigned OFN_FILEMUSTEXIST = 0x1000;

struct FileDialogRequest {
  bool save = false;          // a save dialog, else an open dialog
  std::string title;          // empty: the standard one
  std::string filter;         // "Screens (*.scr)|*.scr||": description|patterns pairs, ';' between patterns
  std::string defaultExt;     // added to a typed name without one ("scr", no dot)
  std::string fileName;       // the name (or path) offered first
  std::string initialDir;     // the folder it opens in; empty: the program folder
  unsigned flags = 0;         // OFN_* options
};

class DialogHandler {
 public:
  virtual ~DialogHandler() = default;
  virtual FaultAnswer AskFault(const std::string& caption, const std::string& text) = 0;
  virtual void ShowNotice(const std::string& caption, const std::string& text, NoticeKind kind) = 0;
  // Handlers that cannot ask refuse: No or Cancel, and no file.
  virtual BoxAnswer AskQuestion(const std::string& caption, const std::string& text,
                                QuestionButtons buttons, BoxIcon icon) {
    return RefusingAnswer(buttons);
  }
  virtual std::optional<std::string> AskFileName(const FileDialogRequest& request) { return std::nullopt; }
};

// Asks the installed handler. Safe from any thread.
FaultAnswer AskFault(const std::string& caption, const std::string& text);
void ShowNotice(const std::string& caption, const std::string& text,
                NoticeKind kind = NoticeKind::Information);
BoxAnswer AskQuestion(const std::string& caption, const std::string& text, QuestionButtons buttons,
                      BoxIcon icon = BoxIcon::Question);
// The chosen path, or nothing when the user cancelled. A request without a
// start folder is handed on with the program folder as its start.
std::optional<std::string> AskFileName(const FileDialogRequest& request);

// A notice that its caller does not wait for: it is handed to a thread of
// its own, which shows the notices posted under its caption one after the
// other, in posting order, through the installed handler (so in the GUI as
// a box on the GUI thread). Notices of different captions never wait for
// each other. For workers whose work must go on while a box stays open.
// `seen` (may be empty) is called, on that thread, once the notice was
// closed.
void PostNotice(const std::string& caption, const std::string& text,
                NoticeKind kind = NoticeKind::Information, std::function<void()> seen = {});
// Waits until every notice posted so far has been shown and closed; false on
// time-out (tests and harnesses, before they read what was shown).
bool WaitForPostedNotices(int timeoutMs);

// Installs a handler (null restores the headless default) and returns the
// previous one.
std::shared_ptr<DialogHandler> SetDialogHandler(std::shared_ptr<DialogHandler> handler);

// Default without a GUI: writes the box to standard error and answers Cancel.
class HeadlessDialogs : public DialogHandler {
 public:
  FaultAnswer AskFault(const std::string& caption, const std::string& text) override;
  void ShowNotice(const std::string& caption, const std::string& text, NoticeKind kind) override;
  BoxAnswer AskQuestion(const std::string& caption, const std::string& text, QuestionButtons buttons,
                        BoxIcon icon) override;
  std::optional<std::string> AskFileName(const FileDialogRequest& request) override;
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
    bool question = false;  // a question box (fault is false then)
    BoxAnswer questionAnswer = BoxAnswer::Cancel;
  };
  struct FileRecord {
    FileDialogRequest request;
    std::optional<std::string> answer;
  };

  explicit ScriptedDialogs(FaultAnswer default_answer = FaultAnswer::Cancel)
      : default_answer_(default_answer) {}

  void QueueAnswers(std::initializer_list<FaultAnswer> answers);
  void SetDefaultAnswer(FaultAnswer answer);
  // Answers of question boxes, in order; then No or Cancel.
  void QueueQuestionAnswers(std::initializer_list<BoxAnswer> answers);
  // Answers of file dialogs, in order (nothing: cancelled); then cancelled.
  void QueueFileAnswers(std::initializer_list<std::optional<std::string>> answers);
  std::vector<FileRecord> FileRecords() const;

  std::vector<Record> Records() const;
  std::size_t FaultCount() const;
  // From now on a notice stays open (recorded, its ShowNotice not returning)
  // until CloseNotices: a box nobody answers.
  void HoldNotices();
  void CloseNotices();
  // Waits until at least `count` fault boxes were asked; false on time-out.
  bool WaitForFaults(std::size_t count, int timeout_ms) const;

  FaultAnswer AskFault(const std::string& caption, const std::string& text) override;
  void ShowNotice(const std::string& caption, const std::string& text, NoticeKind kind) override;
  BoxAnswer AskQuestion(const std::string& caption, const std::string& text, QuestionButtons buttons,
                        BoxIcon icon) override;
  std::optional<std::string> AskFileName(const FileDialogRequest& request) override;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::deque<FaultAnswer> queued_;
  std::deque<BoxAnswer> queuedQuestions_;
  std::deque<std::optional<std::string>> queuedFiles_;
  std::vector<FileRecord> fileRecords_;
  FaultAnswer default_answer_;
  std::vector<Record> records_;
  std::size_t faults_ = 0;
  bool holdNotices_ = false;
};

}  // namespace platform::ui
