#include "data/history_download.h"

#include <fstream>

#include "chart/bars/bar_store.h"
#include "data/bars_repository.h"
#include "data/client_data.h"
#include "data/data_clock.h"
#include "data/npp_query.h"
#include "data/tasks/download_messages.h"
#include "data/tasks/view_messages.h"
#include "data/typed_requests.h"
#include "foundation/http_fetcher.h"
#include "foundation/localized_text.h"
#include "foundation/log.h"
#include "platform/files/atomic_file.h"
#include "platform/paths/paths.h"
#include "platform/text/text.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/window_messages.h"
#include "protocol/proxy_settings.h"
#include "protocol/session_manager.h"
#include "protocol/session_timeouts.h"
#include "protocol/web_folders.h"

namespace {

std::atomic<int> g_activeDownloads{0};

// Bytes of a reply kept to tell an archive from a page and to show in the log.
constexpr std::size_t kHeadBytes = 100;

void ErrorBox(const std::string& text) {
  platform::ui::ShowNotice(ErrorCaption(), text, platform::ui::NoticeKind::Error);
}

// The first bytes of a reply as a line of the log: at most 100 bytes, with
// control characters shown as '.', so that a server cannot write lines of
// its own into the log.
std::string FirstBytesText(std::string_view bytes) {
  std::string text;
  for (const char ch : bytes.substr(0, kHeadBytes)) {
    const auto c = static_cast<unsigned char>(ch);
    text += (c < 0x20 || c == 0x7F) ? '.' : ch;
  }
  return text;
}

}  // namespace

// --- the gate ---

bool HistoryDownloadGate::acquire() {
  std::unique_lock lock(m_lock);
  m_changed.wait(lock, [this] { return m_free > 0 || m_cancelled.load(); });
  if (m_cancelled.load()) return false;
  --m_free;
  return true;
}

void HistoryDownloadGate::release() {
  {
    std::lock_guard lock(m_lock);
    ++m_free;
  }
  m_changed.notify_one();
}

void HistoryDownloadGate::cancel() {
  {
    std::lock_guard lock(m_lock);
    m_cancelled = true;
  }
  m_changed.notify_all();
}

// --- one archive ---

HistoryDownloadTask::HistoryDownloadTask(WindowHandle window, const ArchiveSpec& spec,
                                         std::shared_ptr<HistoryDownloadGate> gate, Npp_BarsRepository& repository)
    : SelfDestroyThread("History Download Task"),
      m_gate(std::move(gate)),
      m_window(window),
      m_spec(spec),
      m_repository(repository) {
  ++g_activeDownloads;
}

HistoryDownloadTask::~HistoryDownloadTask() = default;

int HistoryDownloadTask::ActiveDownloads() { return g_activeDownloads.load(); }

WorkerCount& HistoryDownloadTask::Alive() {
  static WorkerCount* count = new WorkerCount;  // see worker_count.h
  return *count;
}

platform::sync::EventHandle HistoryDownloadTask::start(const std::string& fileName) {
  m_event = platform::sync::CreateEvent(true, false);
  m_fileName = fileName;
  m_url = WebFolders::Current().ChartsFile(fileName);
  platform::sync::EventHandle event = m_event;
  Start(0);  // the task may be gone from here on
  return event;
}

std::filesystem::path HistoryDownloadTask::localPath() const { return platform::paths::HistoryFolder() / m_fileName; }

void HistoryDownloadTask::send(unsigned message, std::uintptr_t wparam, std::intptr_t lparam) const {
  if (m_window != platform::ui::kNoWindow) platform::ui::SendMessage(m_window, message, wparam, lparam);
}

void HistoryDownloadTask::Run() {
  LogFile& log = LogFile::instance();
  ++m_attempt;
  const std::filesystem::path local = localPath();
  log.Write("About to download: " + UrlForLog(m_url));
  if (std::ifstream(local, std::ios::binary).is_open()) {
    log.Write("-File already downloaded: " + UrlForLog(m_url));
    // A broken copy (a damaged disk, a file put there by hand) is deleted
    // and fetched again in this same attempt.
    if (importLocal(false)) return finish();
  }

  Download got = download();
  // The temporary file goes before anyone hears of the end: nothing of a
  // failed download is left in the folder once the task has finished.
  const auto done = [&] {
    got.file.reset();
    finish();
  };
  if (m_gate->isCancelled()) return done();
  if (got.bytes == 0) {
    log.WriteNumber("-Failed to download file: " + local.string() + " Attempt: ", m_attempt);
    if (m_attempt < kMaxAttempts) return;  // the loop runs the step again at once
    ErrorBox(LocalizedText("Не удалось скачать файл:", "Failed to download file:") + m_fileName +
             platform::text::FormatC(". %s %d", LocalizedText("Попыток", "Attempts").c_str(), m_attempt));
    return done();
  }
  log.WriteNumber("--Downloaded(Bytes): ", static_cast<int>(std::min<std::uint64_t>(got.bytes, INT32_MAX)));
  if (got.failed) {
    // Whatever part arrived is not saved: a partial archive must never be
    // taken for the whole one.
    log.Write("--File download FAILED: " + UrlForLog(m_url));
    return done();
  }
  log.Write("--File downloaded OK: " + local.string());
  examine(got);
  done();
}

void HistoryDownloadTask::setMaxDownloadBytes(std::uint64_t bytes) { HttpSession::SetDownloadLimit(bytes); }
std::uint64_t HistoryDownloadTask::maxDownloadBytes() { return HttpSession::DownloadLimit(); }

HistoryDownloadTask::Download HistoryDownloadTask::download() {
  Download result;
  if (!m_gate->acquire()) return result;  // cancelled while waiting
  try {
    LogFile::instance().Write("-Download start: " + UrlForLog(m_url));
    // The chart window hears the address when it answers and when the
    // reading ends; the byte count follows from the task itself.
    class Progress : public HttpProgress {
     public:
      explicit Progress(const HistoryDownloadTask& task) : m_task(task) {}
      void OnOpened(const std::string& url) override {
        const view_msg::DownloadRequest request{UrlForLog(url)};
        m_task.send(view_msg::kDownloadOpened, 0, view_msg::Envelope(request).lparam());
      }
      void OnDone(std::size_t total, const std::string& url) override {
        const view_msg::DownloadRequest request{UrlForLog(url)};
        m_task.send(view_msg::kDownloadEnded, total, view_msg::Envelope(request).lparam());
      }

     private:
      const HistoryDownloadTask& m_task;
    } progress(*this);
    HttpFetcher fetcher(ProxySettings::Current().GetHttpProxy(), &progress);
    const std::shared_ptr<HistoryDownloadGate> gate = m_gate;
    fetcher.SetCancelCheck([gate] { return gate->isCancelled(); });
    // The body goes straight to a temporary file: memory stays the same
    // whatever the server sends, and the cap bounds the disk it takes.
    result.file = std::make_unique<platform::files::AtomicFile>();
    if (!result.file->Open(localPath())) {
      Log("History download: cannot create a temporary file for " + localPath().string());
      m_gate->release();
      return Download();
    }
    fetcher.SetBodyLimit(maxDownloadBytes());
    fetcher.SetBodySink([&result](std::string_view bytes) {
      if (result.head.size() < kHeadBytes) result.head.append(bytes.substr(0, kHeadBytes - result.head.size()));
      return result.file->Write(bytes);
    });
    KHeapArray<unsigned char> kept;  // stays empty: the sink takes the body
    fetcher.GetBytes(m_url, kTimeoutMs, kChunkBytes, false, kept);
    result.bytes = fetcher.BodyBytes();
    send(view_msg::kDownloadBytes, 0, static_cast<std::intptr_t>(std::min<std::uint64_t>(result.bytes, INTPTR_MAX)));
    result.failed = fetcher.Failed();
  } catch (const std::exception& e) {
    Log("History download of " + UrlForLog(m_url) + " failed: " + e.what());
    result = Download();
  } catch (...) {
    result = Download();
  }
  m_gate->release();
  return result;
}

void HistoryDownloadTask::examine(Download& got) {
  LogFile& log = LogFile::instance();
  const std::filesystem::path local = localPath();
  const std::string_view head = got.head;
  if (head.starts_with("PK")) {
    // Through the temporary file: a save cut off (a full disk, a crash)
    // leaves no file that a later run would take as downloaded.
    if (!got.file->Commit()) {
      Log("History download: cannot save " + local.string());
      return;
    }
    log.Write("--File saved OK: " + local.string());
    importLocal(true);
  } else if (head.starts_with("<!")) {
    log.Write("--File NOT FOUND: " + local.string());
    if (m_spec.m_firstYear < kFirstPublishedYear) m_repository.markEmpty(m_spec);
  } else {
    ErrorBox(LocalizedText("Неправильный формат файла:", "Wrong file format:") + local.string());
    log.Write("--Wrong file format: " + local.string());
    log.Write(FirstBytesText(head));
  }
}

bool HistoryDownloadTask::importLocal(bool fresh) {
  const std::filesystem::path local = localPath();
  send(view_msg::kImportStarted, static_cast<std::uintptr_t>(ActiveDownloads()), 0);
  ArchiveImportError error;
  bool usable = true;
  if (!m_repository.importArchive(local, &m_spec, &error)) {
    // A broken file is deleted, so that it is fetched again (now, or by the
    // next chart that needs it) instead of failing every time.
    usable = !error.fileIsBroken();
    if (!usable) {
      std::error_code ignored;
      std::filesystem::remove(local, ignored);
      LogFile::instance().Write("--Broken file deleted: " + local.string());
    }
    if (fresh || usable)
      ErrorBox(LocalizedText("Не удалось импортировать файл:", "Failed to import file:") + local.string());
  }
  send(view_msg::kImportEnded, static_cast<std::uintptr_t>(ActiveDownloads()), 0);
  return usable;
}

void HistoryDownloadTask::OnExit() {
  // A step that failed and was cancelled in the "Worker Error" box ends the
  // loop without finishing: the chart must still learn that this task is
  // over.
  if (!m_finished) finish();
  SelfDestroyThread::OnExit();
}

void HistoryDownloadTask::finish() {
  if (m_finished) return;
  m_finished = true;
  // The window hears of the end before the chart task can see the count
  // grow, so its "finished" messages always come before the chart's next
  // state.
  const int active = --g_activeDownloads;
  send(view_msg::kDownloadFinished, static_cast<std::uintptr_t>(active), 0);
  m_event->Set();
  m_gate->addCompleted();
  RequestStop();
}

// --- the plan ---

HistoryDownloadPlanner& HistoryDownloadPlanner::instance() {
  static HistoryDownloadPlanner planner;
  return planner;
}

OleDateTime HistoryDownloadPlanner::serverDate(const HistoryDownloadContext& context) {
  SessionManager& session = context.session ? *context.session : SessionManager::Global();
  ServerTimeQuery query;
  const Npp_TableHolder<QueryResponse::SYS_TIME> reply =
      RequestTable<QueryResponse::SYS_TIME>(session, query, session_timeouts::kEnvironmentReport);
  if (reply.hasRecords() && reply->at(0).Time.GetStatus() == OleDateTime::valid) return reply->at(0).Time;
  const std::time_t now = context.clock ? context.clock->WallTime() : SystemDataClock()->WallTime();
  return Gpp_TimeToDate(static_cast<std::int32_t>(now));
}

namespace {

// The part that holds a date.
ArchivePart PartOf(int months, const OleDateTime& date) {
  return ArchivePart::ofMonth(months, date.GetYear(), date.GetMonth());
}

// The part after the last one a gap ending at `to` needs: the part of the
// date, or the next one unless the gap ends exactly where that part begins.
ArchivePart EndPartOf(int months, std::int32_t to) {
  const OleDateTime date = Gpp_TimeToDate(to);
  ArchivePart part = PartOf(months, date);
  const bool atPartStart = date.GetMonth() == part.firstMonth() && date.GetDay() == 1 && date.GetHour() == 0 &&
                           date.GetMinute() == 0 && date.GetSecond() == 0;
  if (!atPartStart) part.next();
  return part;
}

}  // namespace

HandleArray HistoryDownloadPlanner::plan(const Gpp_BarStore& store, std::int32_t instrument, std::int32_t period,
                                         WindowHandle window, const std::shared_ptr<HistoryDownloadGate>& gate,
                                         const HistoryDownloadContext& context) {
  std::lock_guard lock(m_lock);
  m_names.clear();
  HandleArray events;
  const auto known = ClientData::instance().Instruments().GetById(instrument);
  const std::string code = known ? ArchiveInstrumentCode(known->m_currency) : std::string();
  if (code.empty()) {
    Log("History download: instrument " + std::to_string(instrument) + " has no name for its archives");
    return events;
  }
  Npp_BarsRepository& repository = context.repository ? *context.repository : BARS_REPOSITORY;
  const int months = MonthsPerArchive(period);
  for (int i = 0; i < store.blockCount(); ++i) {
    const Gpp_BarBlock& block = *store.block(i);
    if (block.hasData()) continue;
    const OleDateTime now = serverDate(context);
    const OleDateTime from = Gpp_TimeToDate(block.m_from);
    if (now.GetStatus() != OleDateTime::valid || from.GetStatus() != OleDateTime::valid) continue;
    ArchivePart end = PartOf(months, now);
    if (block.m_to != 0) end = std::min(end, EndPartOf(months, block.m_to));
    for (ArchivePart cursor = PartOf(months, from); cursor < end;) {
      ArchiveSpec spec(instrument, period);
      const std::string name = ArchiveBaseName(cursor, code, period);
      const bool firstOk = spec.setFirst(cursor.m_year, cursor.firstMonth());
      cursor.next();
      if (!firstOk || !spec.setEnd(cursor.m_year, cursor.firstMonth()) || m_names.count(name)) continue;
      auto* task = new HistoryDownloadTask(window, spec, gate, repository);
      events.push_back(task->start(name + kArchiveExtension));
      m_names[name] = true;
    }
  }
  return events;
}
