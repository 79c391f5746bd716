// The terminal's start-up to the first paint of its main window, offscreen
// and offline, beside a bare Qt Widgets window started the same way in the
// same run (counter "ratio": the terminal's time over the window's). Both
// are timed from the process launch to the "first paint" line on their
// standard output, so the dynamic loading and Qt's own start count alike.
//
// Beside it the peak resident memory of either program over its run (counter
// "rss_ratio": the terminal's over the window's; offline, so without the
// tables a logon brings).
//
// And the peak resident memory of the terminal logged on with the demo
// account (BM_LoggedOnMemory): the local dealing server with its demo data
// and web folders runs as scripts/run starts it, the terminal logs on to it
// on loopback, shows its screens with the rates streaming and ends a few
// seconds later (counter "rss_ratio" against the same bare window).
//
// The terminal is build/app/corvant beside this program's folder, or
// CORVANT_TERMINAL; the dealer build/tools/corvant-dealer/corvant-dealer, or
// CORVANT_DEALER. Each runs on a home folder of its own, warmed by one run
// before the measured ones.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_anchor.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The bare window: shown, and its first paint reported as the terminal
// reports its own.
class PaintReporter : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !m_done) {
      m_done = true;
      std::printf("first paint\n");
      std::fflush(stdout);
      QMetaObject::invokeMethod(QApplication::instance(), &QApplication::quit, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  bool m_done = false;
};

int BareWindow(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.resize(800, 600);
  PaintReporter reporter;
  window.installEventFilter(&reporter);
  window.show();
  return app.exec();
}

fs::path SelfFolder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

fs::path Terminal() {
  if (const char* given = std::getenv("CORVANT_TERMINAL")) return given;
  return SelfFolder() / ".." / "app" / "corvant";
}

// A folder of this run's files, removed at exit.
struct Home {
  fs::path path = fs::temp_directory_path() / ("corvant-bench-startup-" + std::to_string(::getpid()));
  Home() {
    fs::create_directories(path / "home");
    fs::create_directories(path / "xdg");
    fs::permissions(path / "xdg", fs::perms::owner_all, fs::perm_options::replace);
  }
  ~Home() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

const Home& TheHome() {
  static const Home home;
  return home;
}

// Launches the program with `args` and its environment plus `env`; the
// microseconds until it wrote a line starting "first paint" (0 when it never
// did), then waits for its end; its peak resident memory in `peakBytes`.
double MicrosToFirstPaint(const std::vector<std::string>& args, const std::vector<std::string>& env,
                          double* peakBytes = nullptr) {
  int out[2];
  if (::pipe(out) != 0) return 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> environment = env;
  for (char** e = environ; *e; ++e) environment.emplace_back(*e);
  std::vector<char*> argv, envp;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const auto& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  double micros = 0;
  if (failed == 0) {
    std::string text;
    char chunk[4096];
    for (;;) {
      const ssize_t n = ::read(out[0], chunk, sizeof chunk);
      if (n <= 0) break;
      text.append(chunk, static_cast<std::size_t>(n));
      if (text.find("first paint") != std::string::npos) {
        micros = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        break;
      }
    }
    // Drained to the end, so the program never blocks on a full pipe.
    while (::read(out[0], chunk, sizeof chunk) > 0) {
    }
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) == pid && peakBytes) *peakBytes = static_cast<double>(usage.ru_maxrss) * 1024;
  }
  ::close(out[0]);
  return micros;
}

std::vector<std::string> OffscreenEnv() {
  return {"QT_QPA_PLATFORM=offscreen", "CORVANT_HOME=" + (TheHome().path / "home").string(),
          "XDG_RUNTIME_DIR=" + (TheHome().path / "xdg").string()};
}

double TerminalRun(double* peakBytes = nullptr) {
  std::vector<std::string> env = OffscreenEnv();
  env.push_back("CORVANT_AUTOLOGIN=1");
  env.push_back("CORVANT_EXIT_AFTER_MS=1");
  return MicrosToFirstPaint({Terminal().string(), "-F"}, env, peakBytes);
}

double BareWindowRun(double* peakBytes = nullptr) {
  return MicrosToFirstPaint({fs::read_symlink("/proc/self/exe").string(), "--bare-window"}, OffscreenEnv(),
                            peakBytes);
}

void BM_StartupToFirstPaint(benchmark::State& state) {
  if (!fs::exists(Terminal())) {
    state.SkipWithError(("no terminal at " + Terminal().string()).c_str());
    return;
  }
  // The first run writes the home folder's files.
  if (TerminalRun() <= 0) {
    state.SkipWithError("the terminal reported no first paint");
    return;
  }
  std::vector<double> anchors, anchorPeaks;
  for (int i = 0; i < 5; ++i) {
    double peak = 0;
    anchors.push_back(BareWindowRun(&peak));
    anchorPeaks.push_back(peak);
  }
  std::sort(anchors.begin(), anchors.end());
  std::sort(anchorPeaks.begin(), anchorPeaks.end());
  const double anchor = anchors[anchors.size() / 2];
  const double anchorPeak = anchorPeaks[anchorPeaks.size() / 2];
  double total = 0, peaks = 0;
  for (auto _ : state) {
    double peak = 0;
    const double micros = TerminalRun(&peak);
    peaks += peak;
    if (micros <= 0) {
      state.SkipWithError("the terminal reported no first paint");
      return;
    }
    total += micros;
    state.SetIterationTime(micros / 1e6);
  }
  bench::ReportRatio(state, total / static_cast<double>(state.iterations()), anchor);
  const double peak = peaks / static_cast<double>(state.iterations());
  state.counters["peak_mb"] = peak / (1 << 20);
  state.counters["anchor_peak_mb"] = anchorPeak / (1 << 20);
  state.counters["rss_ratio"] = anchorPeak > 0 ? peak / anchorPeak : 0;
}
BENCHMARK(BM_StartupToFirstPaint)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

fs::path Dealer() {
  if (const char* given = std::getenv("CORVANT_DEALER")) return given;
  return SelfFolder() / ".." / "tools" / "corvant-dealer" / "corvant-dealer";
}

// The local dealing server with the demo data and its web folders, on free
// loopback ports; its log is read on a thread of its own to the end.
class DemoDealer {
 public:
  DemoDealer() {
    const fs::path demo = fs::path(CORVANT_BENCH_SOURCE_DIR) / "tools" / "corvant-dealer" / "demo";
    const std::vector<std::string> args = {Dealer().string(), "--port", "0", "--data", (demo / "demo.dealer").string(),
                                           "--update", (demo / "update").string()};
    int out[2];
    if (::pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int failed = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (failed != 0) {
      m_pid = -1;
      ::close(out[0]);
      return;
    }
    m_reader = std::thread([this, fd = out[0]] { ReadLog(fd); });
    std::unique_lock lock(m_lock);
    m_changed.wait(lock, [this] { return m_ended || (m_port > 0 && !m_web.empty()); });
  }
  ~DemoDealer() {
    if (m_pid > 0) {
      ::kill(m_pid, SIGTERM);
      ::waitpid(m_pid, nullptr, 0);
    }
    if (m_reader.joinable()) m_reader.join();
  }
  DemoDealer(const DemoDealer&) = delete;
  DemoDealer& operator=(const DemoDealer&) = delete;

  bool Running() const {
    std::lock_guard lock(m_lock);
    return m_port > 0 && !m_web.empty();
  }
  // The settings file that points the terminal at this dealer, as scripts/run writes it.
  std::string SettingsFile() const {
    std::lock_guard lock(m_lock);
    const std::string port = std::to_string(m_port);
    return "[system]\nip main=127.0.0.1\nip res=127.0.0.1\nport main=" + port + "\nport res=" + port +
           "\nweb=" + m_web + "\n";
  }

 private:
  void ReadLog(int fd) {
    std::string text;
    char chunk[4096];
    for (;;) {
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n <= 0) break;
      std::lock_guard lock(m_lock);
      if (m_port > 0 && !m_web.empty()) continue;  // drained only
      text.append(chunk, static_cast<std::size_t>(n));
      for (std::size_t lf; (lf = text.find('\n')) != std::string::npos; text.erase(0, lf + 1)) {
        const std::string line = text.substr(0, lf);
        const std::string listening = "dealer: listening on 127.0.0.1:", web = "dealer: web folders at ";
        if (line.rfind(listening, 0) == 0) m_port = std::atoi(line.c_str() + listening.size());
        if (line.rfind(web, 0) == 0) m_web = line.substr(web.size());
      }
      m_changed.notify_all();
    }
    ::close(fd);
    std::lock_guard lock(m_lock);
    m_ended = true;
    m_changed.notify_all();
  }

  pid_t m_pid = -1;
  std::thread m_reader;
  mutable std::mutex m_lock;
  std::condition_variable m_changed;
  int m_port = 0;      // under m_lock
  std::string m_web;   // under m_lock
  bool m_ended = false;  // under m_lock
};

// How long the logged-on terminal runs after its start-up: the logon's
// tables, the screens' charts and a dozen rates messages of the demo.
constexpr int kLoggedOnRunMs = 3000;

double LoggedOnRun(const fs::path& home, double* peakBytes) {
  const fs::path xdg = TheHome().path / "xdg";
  const std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "CORVANT_HOME=" + home.string(),
                                        "XDG_RUNTIME_DIR=" + xdg.string(), "CORVANT_AUTOLOGIN=1",
                                        "CORVANT_EXIT_AFTER_MS=" + std::to_string(kLoggedOnRunMs)};
  return MicrosToFirstPaint({Terminal().string(), "-Ldemo", "-Pdemo"}, env, peakBytes);
}

void BM_LoggedOnMemory(benchmark::State& state) {
  if (!fs::exists(Terminal()) || !fs::exists(Dealer())) {
    state.SkipWithError(("no terminal at " + Terminal().string() + " or no dealer at " + Dealer().string()).c_str());
    return;
  }
  DemoDealer dealer;
  if (!dealer.Running()) {
    state.SkipWithError("the local dealing server did not start");
    return;
  }
  const fs::path home = TheHome().path / "logged-on";
  fs::create_directories(home);
  std::ofstream(home / "Velmora.ini", std::ios::binary) << dealer.SettingsFile();
  // The first run writes the home folder's files and fills its caches.
  if (LoggedOnRun(home, nullptr) <= 0) {
    state.SkipWithError("the terminal reported no first paint");
    return;
  }
  std::vector<double> anchorPeaks;
  for (int i = 0; i < 5; ++i) {
    double peak = 0;
    BareWindowRun(&peak);
    anchorPeaks.push_back(peak);
  }
  std::sort(anchorPeaks.begin(), anchorPeaks.end());
  const double anchorPeak = anchorPeaks[anchorPeaks.size() / 2];
  double peaks = 0;
  for (auto _ : state) {
    double peak = 0;
    if (LoggedOnRun(home, &peak) <= 0) {
      state.SkipWithError("the terminal reported no first paint");
      return;
    }
    peaks += peak;
    state.SetIterationTime(kLoggedOnRunMs / 1e3);
  }
  const double peak = peaks / static_cast<double>(state.iterations());
  state.counters["peak_mb"] = peak / (1 << 20);
  state.counters["anchor_peak_mb"] = anchorPeak / (1 << 20);
  state.counters["rss_ratio"] = anchorPeak > 0 ? peak / anchorPeak : 0;
}
BENCHMARK(BM_LoggedOnMemory)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--bare-window") == 0) return BareWindow(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
