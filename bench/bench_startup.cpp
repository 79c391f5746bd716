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
#include "bench/bench_processes.h"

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

using bench::Dealer;
using bench::DemoDealer;
using bench::Terminal;

// A folder of this run's files, removed at exit.
struct Home : bench::RunFolder {
  Home() : RunFolder("corvant-bench-startup") { fs::create_directories(path / "home"); }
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
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = bench::Spawn(args, env, out[1]);
  ::close(out[1]);
  double micros = 0;
  if (pid > 0) {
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
