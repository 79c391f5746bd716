/*
 * Shared ground for the test suites: scope objects that change process-wide state, file helpers,
 * memory and read counters, and runners that put work in a child process or on another thread. The
 * scope objects note the old state in their constructors, so they must be destroyed in reverse
 * order when nested. RssSampler polls the same /proc reader that RunBounded's child uses to watch
 * its own growth. The last functions deal with the process-wide handler for server waits, which
 * WaitsTold borrows and hands back.
 */
#include "tests/support/test_support.h"

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <locale>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/gui_calls.h"
#include "platform/ui/server_waits.h"

namespace testsupport {

std::filesystem::path DataDir() { return CORVANT_TEST_DATA_DIR; }

TempDir::TempDir(bool inMemory) {
  // The error code keeps the probe from throwing where /dev/shm is missing; the system's temporary
  // folder then serves.
  std::error_code ec;
  const std::filesystem::path base = inMemory && std::filesystem::is_directory("/dev/shm", ec)
                                         ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::temp_directory_path();
  std::string templ = (base / "corvant-test-XXXXXX").string();
  // mkdtemp creates the folder and writes the chosen name over the X's in place, so templ holds
  // the real path only after this call.
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  m_path = templ;
}

TempDir::~TempDir() {
  // Removal errors land in ec and are dropped, because a destructor must not throw.
  std::error_code ec;
  std::filesystem::remove_all(m_path, ec);
}

namespace {
// Copies the value, since a later setenv may invalidate getenv's pointer. Nullopt keeps "not set"
// apart from "set to nothing", which RestoreEnv relies on.
std::optional<std::string> GetEnv(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
}
void RestoreEnv(const char* name, const std::optional<std::string>& value) {
  if (value) setenv(name, value->c_str(), 1);
  else unsetenv(name);
}
}  // namespace

ScopedHome::ScopedHome(bool inMemory) : m_dir(inMemory), m_previous(GetEnv("CORVANT_HOME")) {
  setenv("CORVANT_HOME", m_dir.path().c_str(), 1);
}

// The variable is put back in the body, before m_dir's destructor deletes the folder, so it never
// names a folder already removed.
ScopedHome::~ScopedHome() { RestoreEnv("CORVANT_HOME", m_previous); }

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : m_name(name), m_previous(GetEnv(name)) {
  setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() { RestoreEnv(m_name.c_str(), m_previous); }

ScopedLocale::ScopedLocale(const char* name) {
  const char* current = std::setlocale(LC_ALL, nullptr);
  // Copied at once: the next setlocale call may overwrite the string that current points to.
  m_previous = current ? current : "C";
  if (std::setlocale(LC_ALL, name)) {
    m_ok = true;
    try {
      std::locale::global(std::locale(name));
    } catch (...) {
    }
  }
}

ScopedLocale::~ScopedLocale() {
  std::setlocale(LC_ALL, m_previous.c_str());
  std::locale::global(std::locale::classic());
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Keys are relative, so /a/b/c.txt under /a is stored as "b/c.txt" and copies of a tree in
// different places compare equal. A folder that cannot be opened gives an empty map.
std::map<std::string, std::string> FolderFiles(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec)) files[it->path().lexically_relative(folder).string()] = ReadFile(it->path());
  return files;
}

std::optional<std::string> PdfToText(const std::filesystem::path& pdf) {
  const std::string in = pdf.string();
  const std::string out = in + ".txt";
  const char* argv[] = {"pdftotext", "-layout", "-enc", "UTF-8", in.c_str(), out.c_str(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "pdftotext", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
    return std::nullopt;
  int status = 0;
  // A pdftotext that cannot be run may show up here as a non-zero exit status instead of a spawn
  // error; both end as nullopt.
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  std::string text = ReadFile(out);
  std::filesystem::remove(out);
  return text;
}

}  // namespace testsupport

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CORVANT_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define CORVANT_TEST_SANITIZED 1
#endif
#endif

#ifdef CORVANT_TEST_SANITIZED
// The sanitizer allocator's count of the bytes the program holds.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace testsupport {
namespace {

// Zero in a plain build, where PeakUse goes by resident memory instead.
std::size_t HeapBytes() {
#ifdef CORVANT_TEST_SANITIZED
  return __sanitizer_get_current_allocated_bytes();
#else
  return 0;
#endif
}

}  // namespace

std::size_t ResidentBytes(int pid) {
  std::ifstream status(pid ? "/proc/" + std::to_string(pid) + "/status" : std::string("/proc/self/status"));
  std::string line;
  while (std::getline(status, line)) {
    // The kernel reports kibibytes: for "VmRSS: 1234 kB" strtoull skips the blanks after the
    // label, stops at the unit, and 1234 * 1024 gives 1263616.
    if (line.rfind("VmRSS:", 0) == 0) return static_cast<std::size_t>(std::strtoull(line.c_str() + 6, nullptr, 10)) * 1024;
  }
  return 0;
}

std::optional<ThreadReads> ThreadReadCounts() {
  std::ifstream io("/proc/thread-self/io");
  ThreadReads reads;
  int found = 0;
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value) {
    if (key == "syscr:") reads.calls = value, ++found;
    if (key == "rchar:") reads.bytes = value, ++found;
  }
  // Both counts must have been read; one alone would leave the other at a misleading zero.
  if (found != 2) return std::nullopt;
  return reads;
}

// The thread starts in the initializer list, so m_thread has to stay the last member: the flags
// and peaks it uses must exist first. Only this thread writes the peaks, which is why a separate
// load and store suffice. A spike shorter than the 5 ms pause can be missed.
RssSampler::RssSampler(int pid)
    : m_heapBase(pid == 0 ? HeapBytes() : 0),
      m_thread([this, pid] {
        while (!m_stop.load()) {
          const std::size_t now = ResidentBytes(pid);
          if (now > m_peak.load()) m_peak = now;
          if (pid == 0) {
            const std::size_t heap = HeapBytes();
            if (heap > m_heapPeak.load()) m_heapPeak = heap;
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
      }) {}

std::size_t RssSampler::PeakUse() const {
#ifdef CORVANT_TEST_SANITIZED
  const std::size_t peak = m_heapPeak.load();
  // The sizes are unsigned: a peak of 90 over a base of 100 would wrap to a huge number, so it
  // counts as 0. For another process both stay 0.
  return peak > m_heapBase ? peak - m_heapBase : 0;
#else
  return PeakBytes();
#endif
}

RssSampler::~RssSampler() {
  m_stop = true;
  m_thread.join();
}

std::optional<std::string> RunBounded(const std::function<std::string()>& work, std::chrono::milliseconds limit) {
  int link[2];
  if (::pipe(link) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    ::close(link[0]);
#ifndef CORVANT_TEST_SANITIZED
    // (A sanitizer refuses threads started after a fork; its runs only
    // check work that ends.)
    const std::size_t resident = ResidentBytes();
    // The watchdog runs beside work() because work may never return. Its _exit ends the whole
    // child, and status 3 makes the parent return nullopt.
    std::thread([resident] {
      constexpr std::size_t kMore = std::size_t{512} << 20;
      for (;;) {
        if (ResidentBytes() > resident + kMore) ::_exit(3);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }).detach();
#endif
    const std::string text = work();
    // A pipe may take only part of the text per write, so the loop goes on from the first unsent
    // byte.
    for (std::size_t at = 0; at < text.size();) {
      const ssize_t n = ::write(link[1], text.data() + at, text.size() - at);
      if (n <= 0) ::_exit(2);
      at += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(link[1]);
  std::string text;
  bool ended = false;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The pipe is drained before waitpid: a child with more text than the pipe holds would otherwise
  // block in write and never exit. The time left is worked out anew each round, so output that
  // trickles in cannot stretch the limit.
  while (!ended) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd wait{link[0], POLLIN, 0};
    if (left.count() <= 0 || ::poll(&wait, 1, static_cast<int>(left.count())) == 0) break;
    char buffer[4096];
    const ssize_t n = ::read(link[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ended = true;
    else
      text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(link[0]);
  // Without end of file the child may still be running, and the waitpid below would then wait on
  // it without limit.
  if (!ended) ::kill(child, SIGKILL);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return text;
}

void FailWaitsThatHoldTheWindows() {
  platform::ui::SetServerWaitHandler(
      [](const std::string& what) { ADD_FAILURE() << "A wait for the server holds the windows: " << what; });
}

void OffTheWindowThread(const std::function<void()>& work) {
  std::atomic<bool> ended{false};
  std::exception_ptr failure;
  std::thread worker([&] {
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    // Set after the catch, so work that throws also ends the serving loop below. The join comes
    // before failure is read.
    ended = true;
  });
  platform::ui::WaitServingGuiCalls([&] { return ended.load(); });
  worker.join();
  if (failure) std::rethrow_exception(failure);
}

std::vector<std::string> WaitsTold(WaitPlace where, bool progressShown, const std::function<void()>& wait) {
  namespace ui = platform::ui;
  std::mutex lock;
  std::vector<std::string> told;
  // Replaces the suite's failing handler for the while, so waits are collected rather than
  // reported as failures. The lock is there because the handler may be called from the window
  // thread or its worker.
  const auto previous = ui::SetServerWaitHandler([&](const std::string& what) {
    std::lock_guard guard(lock);
    told.push_back(what);
  });
  std::thread window([&] {
    ui::DeclareWindowThread();
    // Held in an optional so that the object, when wanted, lives until the thread's work is over.
    std::optional<ui::ProgressShown> progress;
    if (progressShown) progress.emplace();
    if (where == WaitPlace::kWindowThread) {
      wait();
    } else {
      std::thread([&] {
        std::optional<ui::WindowWaitsForThisThread> waits;
        if (where == WaitPlace::kWorkerTheWindowWaitsFor) waits.emplace();
        wait();
      }).join();
    }
    // A default id stands for no thread, so the declaration does not outlast this one.
    ui::DeclareWindowThread(std::thread::id());
  });
  window.join();
  ui::SetServerWaitHandler(previous);
  return told;
}

}  // namespace testsupport
