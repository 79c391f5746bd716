// An idle terminal after its chat was looked at: a new program folder's
// welcome screens (the chat on the fifth), the terminal logged on to the
// local dealing server with its demo data (rates at its walk's ticks, about
// twice a second on a trading day, the demo user in the chat) and left alone. Two terminals run side by side,
// each with its own program folder, runtime folder and quote export port:
// one never shows the chat; the other shows the chat's screen once, goes
// back to the first screen and leaves the chat hidden. Both terminals' CPU
// time is read from /proc over the same two minutes of idling, once both
// have settled, so the machine's load weighs on both alike; the window is
// long so that their small idle costs, counted in 10-ms ticks of CPU time,
// are many ticks each and a passing load weighs little.
//
// BM_IdleAfterChat counters: "cpu_per_s_never" and "cpu_per_s_shown" (the
// terminal's CPU seconds per second of idling without and after the chat),
// "ratio" (the second over the first: a hidden chat should cost nothing)
// and "load1" (the one-minute load average when the run began).
//
// The programs are those of the build folder (bench_processes.h).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_processes.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kChatShownAt = 4s;   // after the start-up: the chat's screen chosen
constexpr auto kChatHiddenAt = 7s;  // the first screen chosen again
constexpr auto kSettle = 10s;       // the logon, the screens and the charts' first bars
constexpr auto kWindow = 120s;      // the idling measured (CPU time counts in 10 ms ticks)
constexpr int kChatScreen = 4;      // the fifth welcome screen: news, chat, system messages

const bench::RunFolder& TheFolder() {
  static const bench::RunFolder folder("corvant-bench-idle-chat");
  return folder;
}

struct Measure {
  double never = 0, shown = 0;  // CPU seconds per second
  std::string error;
};

// A free loopback port for a terminal's quote export listener.
int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
    port = ntohs(address.sin_port);
  if (fd >= 0) ::close(fd);
  return port;
}

// The environment of the terminal on `home`; `showChat` shows the chat's
// screen once during the settling.
std::vector<std::string> Environment(const fs::path& home, bool showChat, std::chrono::seconds lifetime) {
  const fs::path xdg = home / "xdg";
  fs::create_directories(xdg);
  fs::permissions(xdg, fs::perms::owner_all, fs::perm_options::replace);
  std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "CORVANT_HOME=" + home.string(),
                                  "XDG_RUNTIME_DIR=" + xdg.string(), "CORVANT_AUTOLOGIN=1",
                                  "CORVANT_EXPORT_PORT=" + std::to_string(FreePort()),
                                  "CORVANT_EXIT_AFTER_MS=" + std::to_string(std::chrono::milliseconds(lifetime).count())};
  const auto ms = [](std::chrono::seconds s) { return std::to_string(std::chrono::milliseconds(s).count()); };
  if (showChat)
    env.push_back("CORVANT_SELECT_SCREENS=" + ms(kChatShownAt) + ":" + std::to_string(kChatScreen) + "," +
                  ms(kChatHiddenAt) + ":0");
  return env;
}

// Both terminals side by side. `warm` runs them for the settling time only
// (the welcome screens written, the bar caches filled).
Measure Run(const fs::path& neverHome, const fs::path& shownHome, bool warm) {
  Measure m;
  const auto lifetime = warm ? kSettle : kSettle + kWindow + 3s;
  const std::vector<std::string> args = {bench::Terminal().string(), "-Ldemo", "-Pdemo"};
  bench::Child never(args, Environment(neverHome, false, lifetime), "first paint");
  bench::Child shown(args, Environment(shownHome, true, lifetime), "first paint");
  if (!never.Started(60s) || !shown.Started(60s)) {
    m.error = "a terminal reported no first paint";
    return m;
  }
  std::this_thread::sleep_for(kSettle);
  if (warm) {
    never.Stop(30s);
    shown.Stop(30s);
    return m;
  }
  const double a0 = bench::CpuSeconds(never.pid()), b0 = bench::CpuSeconds(shown.pid());
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(kWindow);
  const double a1 = bench::CpuSeconds(never.pid()), b1 = bench::CpuSeconds(shown.pid());
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (a0 < 0 || a1 < 0 || b0 < 0 || b1 < 0) {
    m.error = "a terminal ended during the measured window";
    return m;
  }
  m.never = (a1 - a0) / seconds;
  m.shown = (b1 - b0) / seconds;
  never.Stop(30s);
  shown.Stop(30s);
  return m;
}

// A program folder of its own pointed at the dealer.
fs::path Home(const bench::DemoDealer& dealer, const std::string& name) {
  const fs::path home = TheFolder().path / name;
  std::error_code ec;
  fs::remove_all(home, ec);
  fs::create_directories(home);
  std::ofstream(home / "Velmora.ini", std::ios::binary) << dealer.SettingsFile();
  return home;
}

void BM_IdleAfterChat(benchmark::State& state) {
  for (const fs::path& program : {bench::Terminal(), bench::Dealer()})
    if (!fs::exists(program)) {
      state.SkipWithError(("no program at " + program.string()).c_str());
      return;
    }
  bench::DemoDealer dealer;
  if (!dealer.Running()) {
    state.SkipWithError("the local dealing server did not start");
    return;
  }
  const fs::path never = Home(dealer, "never"), shown = Home(dealer, "shown");
  Run(never, shown, true);
  for (auto _ : state) {
    state.counters["load1"] = bench::LoadAverage();
    const Measure m = Run(never, shown, false);
    if (!m.error.empty()) {
      state.SkipWithError(m.error.c_str());
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(kWindow).count());
    state.counters["cpu_per_s_never"] = m.never;
    state.counters["cpu_per_s_shown"] = m.shown;
    state.counters["ratio"] = m.never > 0 ? m.shown / m.never : 0;
  }
}
BENCHMARK(BM_IdleAfterChat)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
