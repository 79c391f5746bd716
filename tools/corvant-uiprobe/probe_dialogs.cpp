/*
 * Answers boxes and file dialogs from a queue filled before the run and prints what each was told.
 * Next takes one answer off the front under the lock, and the overrides turn it into the caller's
 * own result type. An answer is used up even when its kind doesn't fit the question, so the queue
 * must list answers in the order the dialogs come up.
 */
#include "tools/corvant-uiprobe/probe_dialogs.h"

#include <cstdio>

#include "platform/qt/gui_thread.h"

namespace uiprobe {
namespace ui = platform::ui;

namespace {
void PrintBox(const std::string& caption, const std::string& text, const char* answer) {
  std::printf("box: %s | %s -> %s\n", caption.c_str(), text.c_str(), answer);
  // Flushed at once so the line also shows promptly when stdout is a pipe or file, which stdio
  // buffers in blocks.
  std::fflush(stdout);
}
}  // namespace

// "file " needs a path after it: "file a b.txt" gives the path "a b.txt" with its space, while
// "file " alone is refused. On false the answer is left as it was.
bool ProbeDialogs::Parse(const std::string& text, Answer& answer) {
  if (text == "yes") answer.kind = Answer::Yes;
  else if (text == "no") answer.kind = Answer::No;
  else if (text == "ok") answer.kind = Answer::Ok;
  else if (text == "cancel") answer.kind = Answer::Cancel;
  else if (text.rfind("file ", 0) == 0 && text.size() > 5) {
    answer.kind = Answer::File;
    answer.path = text.substr(5);
  } else {
    return false;
  }
  return true;
}

// Returns false and leaves the answer alone when the queue is empty; callers then keep their
// refusing default.
bool ProbeDialogs::Next(Answer& answer) {
  std::lock_guard lock(m_mutex);
  if (m_answers.empty()) return false;
  answer = m_answers.front();
  m_answers.pop_front();
  return true;
}

// The answers are given on the GUI thread, as real boxes are: a worker's box
// waits for the GUI thread like the terminal's would.
ui::FaultAnswer ProbeDialogs::AskFault(const std::string& caption, const std::string& text) {
  // Written by the lambda through a reference, so this relies on OnGuiThread returning only after
  // the lambda has run.
  bool retry = false;
  // During shutdown the box is refused without using up an answer or printing a line.
  if (ui::ShutdownBegun()) return ui::FaultAnswer::Cancel;
  platform::qt::OnGuiThread([&] {
    Answer a;
    retry = Next(a) && (a.kind == Answer::Yes || a.kind == Answer::Ok);
    PrintBox(caption, text, retry ? "retry" : "cancel");
  });
  return retry ? ui::FaultAnswer::Retry : ui::FaultAnswer::Cancel;
}

void ProbeDialogs::ShowNotice(const std::string& caption, const std::string& text, ui::NoticeKind) {
  platform::qt::OnGuiThread([&] {
    Answer a;
    Next(a);  // a notice takes its answer too, so answers stay in step with the boxes
    PrintBox(caption, text, "ok");
  });
}

ui::BoxAnswer ProbeDialogs::AskQuestion(const std::string& caption, const std::string& text,
                                        ui::QuestionButtons buttons, ui::BoxIcon) {
  // Starts as the refusal for these buttons; just yes or ok changes it. Either word accepts: "ok"
  // on a YesNo box gives Yes, and "yes" on another set gives Ok.
  ui::BoxAnswer answer = ui::RefusingAnswer(buttons);
  Answer a;
  if (Next(a)) {
    const bool yes = a.kind == Answer::Yes || a.kind == Answer::Ok;
    if (yes) answer = buttons == ui::QuestionButtons::YesNo ? ui::BoxAnswer::Yes : ui::BoxAnswer::Ok;
  }
  PrintBox(caption, text, ui::AnswerName(answer));
  return answer;
}

std::optional<std::string> ProbeDialogs::AskFileName(const ui::FileDialogRequest& request) {
  std::optional<std::string> chosen;
  Answer a;
  // An answer of another kind, such as "yes", is used up here and cancels the dialog.
  if (Next(a) && a.kind == Answer::File) chosen = a.path;
  std::printf("file: %s | %s -> %s\n", request.save ? "save" : "open", request.filter.c_str(),
              chosen ? chosen->c_str() : "cancel");
  std::fflush(stdout);
  return chosen;
}

}  // namespace uiprobe
