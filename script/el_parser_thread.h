#pragma once
// The compile worker ("EL Parser"): parses one whole script on its own
// thread so that the interface stays responsive and the user can cancel.
//
// Progress is an atomic position in the text that the compile dialog may
// read at any time; the progress notice is sent at most every 16 ms, so the
// parse never waits for the interface per token. The end notice is always
// sent, whatever ended the run: finished (with a result or an error copy) or
// interrupted.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/threads/worker_thread.h"
#include "script/el_parser.h"

namespace script {

class EL_ParserThread : public WorkerThread {
 public:
  // Posted progress (a text position) and the end (true when the parse
  // finished, with or without an error; false when it was interrupted).
  // Both are called on the compile thread and must not block.
  struct Notices {
    std::function<void(int position)> progress;
    std::function<void(bool finished)> end;
  };

  EL_ParserThread(std::string_view scriptName, std::string_view text, int mode);
  ~EL_ParserThread() override;

  // Starts the parse once; the notices go where `notices` says.
  void Start(Notices notices);
  // Asks the parse to end at the next token; returns at once.
  void Stop() override;
  // Called on the compile thread for every token read (tests, the probe).
  void SetTokenObserver(std::function<void(int position)> observer) { m_tokenObserver = std::move(observer); }

  // After the end notice:
  std::unique_ptr<ELang_Script> TakeResult() { return std::move(m_result); }
  bool HasResult() const { return m_result != nullptr; }
  const std::optional<EL_VedeRedovavuScanner::Error>& ScannerError() const { return m_scannerError; }
  const std::optional<EL_VedeRedovavuParser::Error>& ParseError() const { return m_parseError; }
  // Anything else that ended the parse, as a text (empty when nothing did).
  const std::string& OtherError() const { return m_otherError; }
  bool Finished() const { return m_finished; }
  int Position() const { return m_position.load(); }
  int GetTextLength() const { return m_parser->GetTextLength(); }
  const EL_VedeRedovavuParser& Parser() const { return *m_parser; }

 protected:
  void Run() override;

 private:
  void Publish(int position, bool force);

  std::unique_ptr<EL_VedeRedovavuParser> m_parser;
  Notices m_notices;
  std::function<void(int)> m_tokenObserver;
  std::unique_ptr<ELang_Script> m_result;
  std::optional<EL_VedeRedovavuScanner::Error> m_scannerError;
  std::optional<EL_VedeRedovavuParser::Error> m_parseError;
  std::string m_otherError;
  bool m_finished = false;
  std::atomic<int> m_position{0};
  std::chrono::steady_clock::time_point m_lastNotice{};
};

}  // namespace script
