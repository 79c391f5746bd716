// The terminal under a fast rates stream: the local dealing server pushes a
// rates message of every instrument every 2 ms (500 a second), the terminal
// is logged on to it offscreen with its screens, and beside it
// `corvant-probe rates` takes the same stream from the same server, the
// plainest client there is. Both processes' CPU time is read from /proc over
// the same 20 seconds of stream, once the terminal's charts have loaded.
//
// BM_RatesStreamDefaultScreens: a new program folder's welcome screens
// (the rates board, a chart, the trades and the account on the screen shown;
// a second chart on the charts screen). Counters: "cpu_per_s" (the
// terminal's CPU seconds per second of stream), "anchor_cpu_per_s" (the
// probe's), "ratio" (the first over the second), "most_queued" (the most
// rates messages one pass of the rates task found waiting over the whole
// run, start-up and logon included, as the terminal logs it at its end),
// "dde_wakeups_per_s" (while it serves DDE: the voluntary context switches
// of the DDE quote server's thread per second; a pass of messages advises
// its clients once, so it wakes about as often as the windows are told, ten
// times a second) and "load1" (the one-minute load average when the run
// began).
//
// BM_RatesStreamCharts: a screen of one live chart, then a screen of four
// (four instruments at one hour), each measured beside its own probe:
// "growth" is the terminal's CPU with four charts over that with one, which
// should stay below the charts' count; "ratio_1" and "ratio_4" are each
// against its probe.
//
// BM_DemoPaceSwitches: the welcome screens at the demo's own pace (a
// message of the instruments that moved every 250 ms at most), beside the
// probe, which counts the messages: "data_switches_per_message" and
// "gui_switches_per_message" are the voluntary context switches of the data
// manager's thread and of the GUI thread per rates message over 30 s, each
// view taking what a message moves by a blocking send of its own.
//
// The programs are those of the build folder (bench_processes.h).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_processes.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kSettle = 8s;           // the logon, the screens and the charts' first bars
constexpr auto kProbeLogon = 2s;       // the probe logged on and streaming
constexpr auto kWindow = 20s;          // the stream measured
constexpr int kPushEveryMs = 2;

const bench::RunFolder& TheFolder() {
  static const bench::RunFolder folder("corvant-bench-rates-stream");
  return folder;
}

// The demo data with the rates pushed every 2 ms.
fs::path FastDealerData() {
  const fs::path out = TheFolder().path / "fast.dealer";
  std::ifstream in(bench::DemoFolder() / "demo.dealer");
  std::ofstream file(out);
  for (std::string line; std::getline(in, line);)
    file << (line.rfind("push rates every=", 0) == 0 ? "push rates every=" + std::to_string(kPushEveryMs) : line)
         << '\n';
  return out;
}

// The voluntary context switches of the process's GUI thread (its first)
// or of its threads whose name begins with `name`, summed; -1 once it has
// gone.
long Switches(pid_t pid, const std::string& name) {
  const fs::path tasks = fs::path("/proc") / std::to_string(pid) / "task";
  std::error_code ec;
  long total = 0;
  bool any = false;
  for (const fs::directory_entry& task : fs::directory_iterator(tasks, ec)) {
    std::string comm;
    std::getline(std::ifstream(task.path() / "comm"), comm);
    const bool gui = name.empty() && task.path().filename() == std::to_string(pid);
    if (!gui && (name.empty() || comm.rfind(name, 0) != 0)) continue;
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) total += std::stol(line.substr(24));
    any = true;
  }
  return any ? total : -1;
}

// A screen file of `charts` live charts at one hour (instruments 1, 2, ...)
// in a grid of two columns, and the settings naming it as the user's only
// screen.
void WriteChartScreen(const fs::path& home, int charts) {
  std::ofstream(home / "ini.xml", std::ios::binary)
      << "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<Velmora_Parameters v=\"1.0\">\n\t<user login=\"demo\">\n"
         "\t\t<screens>\n\t\t\t<path isRelative=\"1\">demo_Charts.scr</path>\n\t\t</screens>\n\t</user>\n"
         "</Velmora_Parameters>\n";
  const int cols = charts > 1 ? 2 : 1, rows = (charts + cols - 1) / cols;
  std::ostringstream screen;
  screen << "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<Screen name=\"Charts\" version=\"2\">\n<Nodes>\n"
         << "<Node row=\"-1\" col=\"-1\" LEVEL=\"0\" CLASS=\"1\">\n<rows>2</rows>\n<cols>1</cols>\n<Nodes>\n"
         << "<Node row=\"0\" col=\"0\" LEVEL=\"1\" CLASS=\"0\">\n<rows>" << rows << "</rows>\n<cols>" << cols
         << "</cols>\n<Nodes>\n";
  for (int i = 0; i < charts; ++i)
    screen << "<Node row=\"" << i / cols << "\" col=\"" << i % cols << "\" LEVEL=\"2\" CLASS=\"2\">\n"
           << "<View type=\"2\" name=\"Chart\">\n<ChartParams>\n<Instrument>" << i + 1
           << "</Instrument>\n<Period>60</Period>\n<BarsCount>560</BarsCount>\n<IsHistorical>0</IsHistorical>\n"
           << "<IsUpTillNow>0</IsUpTillNow>\n</ChartParams>\n</View>\n<cx>" << 1000 / cols << "</cx>\n<cy>"
           << 660 / rows << "</cy>\n</Node>\n";
  screen << "</Nodes>\n<cx>1000</cx>\n<cy>663</cy>\n</Node>\n"
         << "<Node row=\"1\" col=\"0\" LEVEL=\"1\" CLASS=\"3\">\n<cx>1000</cx>\n<cy>37</cy>\n</Node>\n"
         << "</Nodes>\n<cx>1008</cx>\n<cy>708</cy>\n</Node>\n</Nodes>\n</Screen>\n";
  std::ofstream(home / "demo_Charts.scr", std::ios::binary) << screen.str();
}

struct Measure {
  double cpuPerSecond = 0;
  double anchorCpuPerSecond = 0;
  double mostQueued = 0;
  double ddeWakeupsPerSecond = 0;
  std::string error;
  double ratio() const { return anchorCpuPerSecond > 0 ? cpuPerSecond / anchorCpuPerSecond : 0; }
};

// The most rates messages one pass of the rates task took, as the terminal
// logs it at its end (0 when it did not).
double MostQueued(const fs::path& home) {
  std::ifstream log(home / "Brimla.log");
  double most = 0;
  const std::string mark = "rates: at most ";
  for (std::string line; std::getline(log, line);)
    if (const std::size_t at = line.find(mark); at != std::string::npos)
      most = std::stod(line.substr(at + mark.size()));
  return most;
}

// One run of the terminal on `home` against the dealer; the probe runs beside
// it over the measured window. `warm` runs the terminal alone for the
// settling time only (to write the folder's files and fill its caches).
Measure Run(const bench::DemoDealer& dealer, const fs::path& home, bool warm) {
  Measure m;
  const fs::path xdg = TheFolder().path / "xdg";
  const auto lifetime = kSettle + kProbeLogon + kWindow + 3s;
  const std::vector<std::string> env = {
      "QT_QPA_PLATFORM=offscreen", "CORVANT_HOME=" + home.string(), "XDG_RUNTIME_DIR=" + xdg.string(),
      "CORVANT_AUTOLOGIN=1",
      "CORVANT_EXIT_AFTER_MS=" + std::to_string(std::chrono::milliseconds(warm ? kSettle : lifetime).count())};
  bench::Child terminal({bench::Terminal().string(), "-Ldemo", "-Pdemo"}, env, "first paint");
  if (!terminal.Started(60s)) {
    m.error = "the terminal reported no first paint";
    return m;
  }
  if (warm) {
    terminal.Stop(kSettle + 30s);
    return m;
  }
  std::this_thread::sleep_for(kSettle);
  const fs::path probeHome = TheFolder().path / "probe";
  fs::create_directories(probeHome);
  const std::vector<std::string> probeEnv = {"CORVANT_HOME=" + probeHome.string(), "XDG_RUNTIME_DIR=" + xdg.string()};
  const auto probeFor = std::chrono::duration_cast<std::chrono::seconds>(kProbeLogon + kWindow + 2s).count();
  // Its lines go to /dev/null, as a terminal's output would: a pipe read
  // here would cost the probe more than the stream does.
  const pid_t probe = bench::Spawn({bench::Probe().string(), "rates", "--for", std::to_string(probeFor), "--port",
                                    std::to_string(dealer.Port()), "--login", "demo", "--password", "demo"},
                                   probeEnv, -1);
  if (probe < 0) {
    m.error = "corvant-probe did not start";
    return m;
  }
  std::this_thread::sleep_for(kProbeLogon);
  const double t0 = bench::CpuSeconds(terminal.pid()), a0 = bench::CpuSeconds(probe);
  const long dde0 = Switches(terminal.pid(), "DDE Quotes");
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(kWindow);
  const double t1 = bench::CpuSeconds(terminal.pid()), a1 = bench::CpuSeconds(probe);
  const long dde1 = Switches(terminal.pid(), "DDE Quotes");
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (t0 < 0 || t1 < 0 || a0 < 0 || a1 < 0) {
    ::kill(probe, SIGTERM);
    ::waitpid(probe, nullptr, 0);
    m.error = "the terminal or the probe ended during the measured window";
    return m;
  }
  m.cpuPerSecond = (t1 - t0) / seconds;
  m.anchorCpuPerSecond = (a1 - a0) / seconds;
  // -1 when the terminal serves no DDE (another copy holds the socket).
  m.ddeWakeupsPerSecond = dde0 >= 0 && dde1 >= 0 ? static_cast<double>(dde1 - dde0) / seconds : -1;
  ::waitpid(probe, nullptr, 0);  // it ends by itself after its seconds
  terminal.Stop(30s);
  m.mostQueued = MostQueued(home);
  return m;
}

// A dealer pushing every 2 ms (or at the demo's pace), and a program
// folder pointed at it.
struct Setup {
  bench::DemoDealer dealer;
  fs::path home;
  explicit Setup(const std::string& name, bool fast = true)
      : dealer(fast ? FastDealerData() : bench::DemoFolder() / "demo.dealer"), home(TheFolder().path / name) {
    std::error_code ec;
    fs::remove_all(home, ec);
    fs::create_directories(home);
    std::ofstream(home / "Velmora.ini", std::ios::binary) << dealer.SettingsFile();
  }
};

bool Ready(benchmark::State& state, const Setup& setup) {
  for (const fs::path& program : {bench::Terminal(), bench::Dealer(), bench::Probe()})
    if (!fs::exists(program)) {
      state.SkipWithError(("no program at " + program.string()).c_str());
      return false;
    }
  if (!setup.dealer.Running()) {
    state.SkipWithError("the local dealing server did not start");
    return false;
  }
  return true;
}

void BM_RatesStreamDefaultScreens(benchmark::State& state) {
  Setup setup("default");
  if (!Ready(state, setup)) return;
  Run(setup.dealer, setup.home, true);  // the welcome screens written, the bar caches filled
  for (auto _ : state) {
    state.counters["load1"] = bench::LoadAverage();
    const Measure m = Run(setup.dealer, setup.home, false);
    if (!m.error.empty()) {
      state.SkipWithError(m.error.c_str());
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(kWindow).count());
    state.counters["cpu_per_s"] = m.cpuPerSecond;
    state.counters["anchor_cpu_per_s"] = m.anchorCpuPerSecond;
    state.counters["ratio"] = m.ratio();
    state.counters["most_queued"] = m.mostQueued;
    if (m.ddeWakeupsPerSecond >= 0) state.counters["dde_wakeups_per_s"] = m.ddeWakeupsPerSecond;
  }
}
BENCHMARK(BM_RatesStreamDefaultScreens)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_RatesStreamCharts(benchmark::State& state) {
  Setup one("one-chart"), four("four-charts");
  if (!Ready(state, one) || !Ready(state, four)) return;
  WriteChartScreen(one.home, 1);
  WriteChartScreen(four.home, 4);
  Run(one.dealer, one.home, true);
  Run(four.dealer, four.home, true);
  for (auto _ : state) {
    state.counters["load1"] = bench::LoadAverage();
    const Measure m1 = Run(one.dealer, one.home, false);
    const Measure m4 = Run(four.dealer, four.home, false);
    for (const Measure* m : {&m1, &m4})
      if (!m->error.empty()) {
        state.SkipWithError(m->error.c_str());
        return;
      }
    state.SetIterationTime(2 * std::chrono::duration<double>(kWindow).count());
    state.counters["cpu_per_s_1"] = m1.cpuPerSecond;
    state.counters["cpu_per_s_4"] = m4.cpuPerSecond;
    state.counters["ratio_1"] = m1.ratio();
    state.counters["ratio_4"] = m4.ratio();
    state.counters["growth"] = m1.cpuPerSecond > 0 ? m4.cpuPerSecond / m1.cpuPerSecond : 0;
    state.counters["most_queued"] = std::max(m1.mostQueued, m4.mostQueued);
  }
}
BENCHMARK(BM_RatesStreamCharts)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_DemoPaceSwitches(benchmark::State& state) {
  constexpr auto kIdleWindow = 30s;
  Setup setup("demo-pace", false);
  if (!Ready(state, setup)) return;
  Run(setup.dealer, setup.home, true);
  const fs::path xdg = TheFolder().path / "xdg";
  const auto lifetime = kSettle + kProbeLogon + kIdleWindow + 3s;
  for (auto _ : state) {
    const std::vector<std::string> env = {
        "QT_QPA_PLATFORM=offscreen", "CORVANT_HOME=" + setup.home.string(), "XDG_RUNTIME_DIR=" + xdg.string(),
        "CORVANT_AUTOLOGIN=1",
        "CORVANT_EXIT_AFTER_MS=" + std::to_string(std::chrono::milliseconds(lifetime).count())};
    bench::Child terminal({bench::Terminal().string(), "-Ldemo", "-Pdemo"}, env, "first paint");
    if (!terminal.Started(60s)) {
      state.SkipWithError("the terminal reported no first paint");
      return;
    }
    std::this_thread::sleep_for(kSettle);
    // The probe's lines go to a file: its last one counts the messages.
    const fs::path probeHome = TheFolder().path / "probe", probeOut = TheFolder().path / "probe.out";
    fs::create_directories(probeHome);
    const int out = ::open(probeOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const auto probeFor = std::chrono::duration_cast<std::chrono::seconds>(kProbeLogon + kIdleWindow).count();
    const pid_t probe = bench::Spawn({bench::Probe().string(), "rates", "--for", std::to_string(probeFor), "--port",
                                      std::to_string(setup.dealer.Port()), "--login", "demo", "--password", "demo"},
                                     {"CORVANT_HOME=" + probeHome.string(), "XDG_RUNTIME_DIR=" + xdg.string()}, out);
    if (out >= 0) ::close(out);
    if (probe < 0) {
      state.SkipWithError("corvant-probe did not start");
      return;
    }
    std::this_thread::sleep_for(kProbeLogon);
    const long data0 = Switches(terminal.pid(), "Generic DataMan"), gui0 = Switches(terminal.pid(), "");
    std::this_thread::sleep_for(kIdleWindow);
    const long data1 = Switches(terminal.pid(), "Generic DataMan"), gui1 = Switches(terminal.pid(), "");
    ::waitpid(probe, nullptr, 0);
    terminal.Stop(30s);
    // The probe counted the messages of its logon too: those of the window
    // are its share of the time.
    double messages = 0;
    std::ifstream lines(probeOut);
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("messages: ", 0) == 0) messages = std::stod(line.substr(10));
    messages *= std::chrono::duration<double>(kIdleWindow) / std::chrono::duration<double>(kProbeLogon + kIdleWindow);
    if (data0 < 0 || data1 < 0 || gui0 < 0 || gui1 < 0 || messages <= 0) {
      state.SkipWithError("the terminal ended during the window, or the probe counted no messages");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(kIdleWindow).count());
    state.counters["messages"] = messages;
    state.counters["data_switches_per_message"] = static_cast<double>(data1 - data0) / messages;
    state.counters["gui_switches_per_message"] = static_cast<double>(gui1 - gui0) / messages;
  }
}
BENCHMARK(BM_DemoPaceSwitches)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
