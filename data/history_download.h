#pragma once
// History download: the bars of past periods are not asked of the trading
// server bar by bar. The dealing centre publishes them as zipped rates
// archives in its charts folder, one per instrument, period and part of a
// year. For the gaps of a history chart's bar store the planner works out
// which archives cover them and starts one HistoryDownloadTask per file;
// each task reuses a copy in the HISTORY folder or downloads the file (at
// most two of one chart at a time), saves it, imports it into the bar cache
// and reports its progress to the chart's window. Every step is written to
// the download log ("log.txt").
//
// The chart task and its download tasks meet only through the download
// gate and the tasks' completion events, which they share: either side may
// go first. Closing the chart cancels the gate; tasks then end without
// downloading, and a download in progress stops at once.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "data/archive_spec.h"
#include "foundation/app_service.h"
#include "foundation/heap_array.h"
#include "foundation/ole_date_time.h"
#include "foundation/threads/worker_count.h"
#include "foundation/threads/worker_thread.h"
#include "platform/files/atomic_file.h"
#include "platform/sync/event.h"
#include "platform/ui/window_handle.h"

class DataClock;
class Gpp_BarStore;
class Npp_BarsRepository;
class SessionManager;

// What a history chart and its downloads share: two download slots, the
// number of downloads that have ended, and the cancel flag of a chart that
// went away. Held by shared pointer by the chart task and every task.
class HistoryDownloadGate {
 public:
  static constexpr int kSlots = 2;

  explicit HistoryDownloadGate(int slots = kSlots) : m_free(slots) {}
  HistoryDownloadGate(const HistoryDownloadGate&) = delete;
  HistoryDownloadGate& operator=(const HistoryDownloadGate&) = delete;

  // Waits for a free slot without a time limit; false, holding none, once
  // the gate is cancelled (also while waiting).
  bool acquire();
  void release();
  void cancel();
  bool isCancelled() const { return m_cancelled.load(); }
  void addCompleted() { ++m_completed; }
  int completed() const { return m_completed.load(); }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  int m_free;
  std::atomic<bool> m_cancelled{false};
  std::atomic<int> m_completed{0};
};

// The completion events of one plan's tasks, in the order they started.
using HandleArray = std::vector<platform::sync::EventHandle>;

// Where the downloads go: the session for the server's date, the bar
// repository they import into, and the clock whose date stands in when the
// server does not answer. Null members: the program's own.
struct HistoryDownloadContext {
  SessionManager* session = nullptr;
  Npp_BarsRepository* repository = nullptr;
  const DataClock* clock = nullptr;
};

// One archive file: reuse, or download, save and import; up to ten
// attempts in a row when nothing arrives. Runs on its own thread and
// deletes itself when it has finished; nobody may touch it once started.
class HistoryDownloadTask : public SelfDestroyThread {
 public:
  using WindowHandle = platform::ui::WindowHandle;

  static constexpr int kMaxAttempts = 10;
  static constexpr int kTimeoutMs = 60000;
  static constexpr int kChunkBytes = 10240;
  // Archives of years before this one that the charts folder lacks are
  // marked empty; later ones may still be published.
  static constexpr int kFirstPublishedYear = 2007;

  // Counted as an active download from here until it finishes.
  HistoryDownloadTask(WindowHandle window, const ArchiveSpec& spec, std::shared_ptr<HistoryDownloadGate> gate,
                      Npp_BarsRepository& repository);
  ~HistoryDownloadTask() override;

  // Names the file (its address in the charts folder, its copy in the
  // HISTORY folder) and starts the thread; the completion event, set when
  // the task has finished.
  platform::sync::EventHandle start(const std::string& fileName);

  // One attempt; the worker loop repeats it until the task finishes.
  void Run() override;

  // The longest archive a download takes: the cap of every download of the
  // process (HttpSession::DownloadLimit); a server that sends more, or
  // without end, fails the download.
  static void setMaxDownloadBytes(std::uint64_t bytes);
  static std::uint64_t maxDownloadBytes();

  // Tasks made and not yet finished, of every chart.
  static int ActiveDownloads();
  // Tasks that still exist (they use their repository until they are gone):
  // shut-down and tests wait for none.
  static WorkerCount& Alive();

 private:
  // The fetched body, streamed into a temporary file beside the local copy
  // (its first bytes kept to tell what it is), and whether the download
  // failed.
  struct Download {
    std::unique_ptr<platform::files::AtomicFile> file;
    std::uint64_t bytes = 0;
    std::string head;
    bool failed = true;
  };
  Download download();
  void examine(Download& got);
  // Imports the local file; false when the copy is broken (and deleted).
  // The box of a failed import is left out for a broken copy that was not
  // `fresh` from this download: it is fetched again at once.
  bool importLocal(bool fresh);
  void finish();
  void OnExit() override;
  void send(unsigned message, std::uintptr_t wparam, std::intptr_t lparam) const;
  std::filesystem::path localPath() const;

  WorkerCount::Token m_alive{Alive()};
  platform::sync::EventHandle m_event;
  std::shared_ptr<HistoryDownloadGate> m_gate;
  std::string m_url;
  std::string m_fileName;
  int m_attempt = 0;
  bool m_finished = false;
  WindowHandle m_window;
  ArchiveSpec m_spec;
  Npp_BarsRepository& m_repository;
};

// Works out the archives that cover the gaps of a history chart's store. A
// start-up service: it keeps the main window it is given, which planning
// does not use.
class HistoryDownloadPlanner : public AppService {
 public:
  using WindowHandle = platform::ui::WindowHandle;

  static HistoryDownloadPlanner& instance();

  // One task per archive that covers part of a gap of the store, started in
  // block order; an archive is started once per plan. The part of the
  // server's current date, still growing, is never planned. Nothing for an
  // instrument the instrument list does not know (its archives cannot be
  // named).
  HandleArray plan(const Gpp_BarStore& store, std::int32_t instrument, std::int32_t period, WindowHandle window,
                   const std::shared_ptr<HistoryDownloadGate>& gate, const HistoryDownloadContext& context = {});

  // The server's date and time (query 3002, up to 10000 ms); the clock's
  // local date and time when no reply or no record came.
  static OleDateTime serverDate(const HistoryDownloadContext& context);

 private:
  std::mutex m_lock;                    // one plan at a time
  std::map<std::string, bool> m_names;  // archive names started by the current plan
};
