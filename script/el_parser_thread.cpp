#include "script/el_parser_thread.h"

#include <exception>

namespace script {

namespace {
constexpr auto kNoticeInterval = std::chrono::milliseconds(16);
}  // namespace

EL_ParserThread::EL_ParserThread(std::string_view scriptName, std::string_view text, int mode)
    : WorkerThread("EL Parser"), m_parser(std::make_unique<EL_VedeRedovavuParser>(scriptName, text, mode)) {}

EL_ParserThread::~EL_ParserThread() {
  // The parse must not outlive the parser it runs on.
  Join();
}

void EL_ParserThread::Start(Notices notices) {
  m_notices = std::move(notices);
  m_parser->SetProgress([this](int position) {
    if (m_tokenObserver) m_tokenObserver(position);
    Publish(position, false);
  });
  StartOnce(0);
}

void EL_ParserThread::Stop() { m_parser->Stop(); }

void EL_ParserThread::Publish(int position, bool force) {
  // Positions only grow, also when the parser reads a token again.
  int seen = m_position.load();
  while (position > seen && !m_position.compare_exchange_weak(seen, position)) {
  }
  const auto now = std::chrono::steady_clock::now();
  if (!m_notices.progress || (!force && now - m_lastNotice < kNoticeInterval)) return;
  m_lastNotice = now;
  m_notices.progress(m_position.load());
}

void EL_ParserThread::Run() {
  m_finished = true;
  try {
    m_result = m_parser->Parse();
  } catch (const EL_VedeRedovavuScanner::Error& e) {
    m_scannerError = e;
  } catch (const EL_VedeRedovavuParser::Error& e) {
    m_parseError = e;
  } catch (const EL_VedeRedovavuParser::Interrupted&) {
    m_finished = false;
  } catch (const std::exception& e) {
    // Whatever else went wrong, the dialog waiting for the end must hear it.
    m_otherError = e.what();
  } catch (...) {
    m_otherError = "unknown failure";
  }
  if (m_finished && !m_otherError.empty()) m_result.reset();
  if (m_finished) Publish(m_parser->GetTextLength(), true);
  if (m_notices.end) m_notices.end(m_finished);
  RequestStop();
}

}  // namespace script
