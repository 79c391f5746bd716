#pragma once
// Helpers shared by the test suites.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// The tests/data folder of the source tree.
std::filesystem::path DataDir();

// A fresh folder under the system's temporary folder, removed at the end of
// its scope. `inMemory`: under /dev/shm where there is one, for tests that
// write and sync thousands of small files (a disk would set their pace).
class TempDir {
 public:
  explicit TempDir(bool inMemory = false);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

// Points CORVANT_HOME at a fresh folder for the life of the object, and back.
class ScopedHome {
 public:
  explicit ScopedHome(bool inMemory = false);
  ~ScopedHome();
  const std::filesystem::path& path() const { return m_dir.path(); }

 private:
  TempDir m_dir;
  std::optional<std::string> m_previous;
};

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value);
  ~ScopedEnv();

 private:
  std::string m_name;
  std::optional<std::string> m_previous;
};

// Switches the C and C++ global locales (for example to "ru_RU.UTF-8", whose
// decimal separator is a comma) and restores them. ok() is false when the
// machine lacks the locale.
class ScopedLocale {
 public:
  explicit ScopedLocale(const char* name);
  ~ScopedLocale();
  bool ok() const { return m_ok; }

 private:
  std::string m_previous;
  bool m_ok = false;
};

// Resident memory of this process in bytes (VmRSS of /proc/self/status), or
// of another process given its id; 0 when it cannot be read.
std::size_t ResidentBytes(int pid = 0);

// The reads the calling thread has made (the syscr and rchar counts of
// /proc/thread-self/io): what a stretch of work costs in reads, whatever
// the machine's speed or load. Nullopt where the system keeps no counts.
struct ThreadReads {
  std::uint64_t calls = 0;
  std::uint64_t bytes = 0;
};
std::optional<ThreadReads> ThreadReadCounts();

// Samples ResidentBytes every few milliseconds on a thread of its own for
// its lifetime, so that a test sees the peak of one stretch of work (the
// process-wide high-water mark also counts earlier tests).
class RssSampler {
 public:
  explicit RssSampler(int pid = 0);
  ~RssSampler();
  RssSampler(const RssSampler&) = delete;
  RssSampler& operator=(const RssSampler&) = delete;
  std::size_t PeakBytes() const { return m_peak.load(); }
  // What a test of bounded memory checks: in a plain build the peak
  // resident memory (PeakBytes). Under a sanitizer the resident memory also
  // holds shadow memory and a quarantine of freed blocks, several times and
  // hundreds of megabytes beyond what the program holds, so there it is the
  // peak of the bytes the allocator has handed out and not had back, above
  // what it had when sampling began (of this process only). Either grows
  // with memory the work keeps without bound.
  std::size_t PeakUse() const;

 private:
  std::atomic<bool> m_stop{false};
  std::atomic<std::size_t> m_peak{0};
  std::size_t m_heapBase = 0;
  std::atomic<std::size_t> m_heapPeak{0};
  std::thread m_thread;
};

// Runs `work` in a child process and gives the text it returned, or nullopt
// when it did not return within `limit` or (in a build without a
// sanitizer) came to hold 512 MiB more than it started with: a read that
// waits on a FIFO, or grows without end on a device, then fails its check
// instead of stopping the suite or exhausting the machine. Only the text comes back (assertions made in the child are
// lost); what the work did to files stays.
std::optional<std::string> RunBounded(const std::function<std::string()>& work,
                                      std::chrono::milliseconds limit = std::chrono::seconds(30));

std::string ReadFile(const std::filesystem::path& path);
// The text of a PDF file as pdftotext -layout gives it (pages end with a
// form feed); nullopt when pdftotext fails or is missing.
std::optional<std::string> PdfToText(const std::filesystem::path& pdf);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);
// Every regular file under `folder`, by its path relative to the folder,
// with its bytes: two snapshots compare a whole tree before and after.
std::map<std::string, std::string> FolderFiles(const std::filesystem::path& folder);

// Each suite's main installs it: a wait for the server that holds the
// windows (platform/ui/server_waits.h) fails the test that made it.
void FailWaitsThatHoldTheWindows();

// Runs `work` on a thread of its own and returns once it has ended, serving
// the workers' calls to the GUI thread meanwhile: a test's own set-up or
// look at the server (a logon, a request whose answer it checks) is no
// window's wait.
void OffTheWindowThread(const std::function<void()>& work);

// Where a test makes a wait for a server: on a thread it declares the
// window's, on a worker of that thread, or on a worker the window's thread
// waits for without taking input (as platform::qt::RunBlocking's).
enum class WaitPlace { kWindowThread, kWorker, kWorkerTheWindowWaitsFor };
// What the handler of platform/ui/server_waits.h was told while `wait` ran
// there, a window saying that the program waits (ProgressShown) when
// `progressShown`.
std::vector<std::string> WaitsTold(WaitPlace where, bool progressShown, const std::function<void()>& wait);

}  // namespace testsupport
