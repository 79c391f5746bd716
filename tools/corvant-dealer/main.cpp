// corvant-dealer: the local dealing server as a program. It serves the
// trading protocol on a loopback port from a data file, and optionally the
// web folders, until it is interrupted. Its log goes to standard output.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "platform/net/wake_up.h"
#include "platform/net/socket_wait.h"
#include "tools/common/cli_args.h"
#include "tools/corvant-dealer/server/dealer.h"
#include "tools/corvant-dealer/server/dealer_steer.h"
#include "tools/corvant-dealer/web/web_server.h"

namespace {

// A signal handler gets no context argument, so OnSignal reaches main's WakeUp through this
// pointer. It stays null until main sets it, which happens before the handlers are installed.
const platform::net::WakeUp* g_stop = nullptr;

void OnSignal(int) {
  if (g_stop) g_stop->Signal();  // a write to an eventfd is safe in a handler
}

constexpr const char* kUsage =
    "usage: corvant-dealer [--port N] [--data FILE] [--update DIR] [--charts DIR] [--web-port N] [--web-delay MS]\n"
    "                      [--steer FILE]\n"
    "  --port N      trading server port on 127.0.0.1 (default 2001; 0 picks a free one)\n"
    "  --data FILE   accounts, instruments, profile values, query replies, pushes\n"
    "  --update DIR  serve DIR as the update folder (/update/); without an \"ip.xml\" it\n"
    "                serves one naming this dealer\n"
    "  --charts DIR  serve DIR as the charts folder (/charts/)\n"
    "  --web-port N  web folders' port (default 0: a free one)\n"
    "  --web-delay MS  holds each answer of the web folders MS ms (a slow web server)\n"
    "  --steer FILE  applies the chat-message and deal lines read from FILE (a FIFO,\n"
    "                or - for standard input) while it runs\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// Accepts base 10 text from 0 to 65535 and writes `port` only on success, so a refused value
// leaves the default standing. Text after the digits is refused: "80x" stops the parse at 'x'.
bool ParsePort(const char* text, int& port) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (!end || *end || value < 0 || value > 65535) return false;
  port = static_cast<int>(value);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 2001, webPort = 0;
  long webDelayMs = 0;
  std::string dataFile, updateDir, chartsDir, steerFile;
  // "--name value" or "--name=value"; a value is a value whatever it looks like.
  std::string error;
  // kUsage is more than help text: CheckOptions reads from it which options exist and which take a
  // value. "--port N" counts as taking one because a capital follows the blank, and "--port=2001"
  // comes out as the two entries "--port" and "2001". Rewording the usage can therefore change
  // what is accepted.
  const auto args = cli::CheckOptions(cli::Args(argv + 1, argv + argc), kUsage, error);
  if (!args) {
    std::fprintf(stderr, "corvant-dealer: %s\n", error.c_str());
    return Usage();
  }
  for (std::size_t i = 0; i < args->size(); ++i) {
    const std::string& arg = (*args)[i];
    // CheckOptions passes plain arguments through, so a stray word such as "foo" is refused here.
    // An option added to kUsage must be added to this list and to the branches below as well.
    if (arg != "--port" && arg != "--web-port" && arg != "--data" && arg != "--update" && arg != "--charts" &&
        arg != "--steer" && arg != "--web-delay") {
      std::fprintf(stderr, "corvant-dealer: unknown option '%s'\n", arg.c_str());
      return Usage();
    }
    // CheckOptions lets a valued option stand last without its value; that case ends here.
    if (i + 1 >= args->size()) return Usage();
    // Steps over the value, so the loop's own ++i lands on the next option. The pointer stays good
    // because `args` is not changed after this point. An option given twice keeps its last value.
    const char* value = (*args)[++i].c_str();
    if (arg == "--port" || arg == "--web-port") {
      if (!ParsePort(value, arg == "--port" ? port : webPort)) {
        std::fprintf(stderr, "corvant-dealer: %s wants a port from 0 to 65535, not '%s'\n", arg.c_str(), value);
        return Usage();
      }
    } else if (arg == "--web-delay") {
      char* end = nullptr;
      webDelayMs = std::strtol(value, &end, 10);
      // The `!*value` test catches "--web-delay=": for empty text strtol returns 0 with `end` at
      // the terminator, which would otherwise pass as a delay of 0.
      if (!end || *end || !*value || webDelayMs < 0 || webDelayMs > 3600000) {
        std::fprintf(stderr, "corvant-dealer: --web-delay wants milliseconds from 0 to 3600000, not '%s'\n", value);
        return Usage();
      }
    } else if (arg == "--data") {
      dataFile = value;
    } else if (arg == "--update") {
      updateDir = value;
    } else if (arg == "--steer") {
      steerFile = value;
    } else {
      chartsDir = value;
    }
  }

  dealer::DealerData data;
  if (!dataFile.empty()) {
    std::string error;
    auto loaded = dealer::LoadDealerData(dataFile, error);
    if (!loaded) {
      std::fprintf(stderr, "corvant-dealer: %s\n", error.c_str());
      return 1;
    }
    data = std::move(*loaded);
  }

  int steerFd = -1;
  if (!steerFile.empty()) {
    std::string error;
    // The steering source is opened before the server starts, so a bad path ends the program with
    // status 1 before a port is taken.
    if ((steerFd = dealer::OpenSteering(steerFile, error)) < 0) {
      std::fprintf(stderr, "corvant-dealer: cannot steer from %s\n", error.c_str());
      return 1;
    }
  }

  platform::net::WakeUp stop;
  g_stop = &stop;
  signal(SIGINT, OnSignal);
  signal(SIGTERM, OnSignal);

  dealer::Dealer server(std::move(data));
  // Set before Start, whose "listening on" line would otherwise miss the sink. The flush matters
  // when standard output is a pipe or a file, where lines would sit in the buffer.
  server.SetLogSink([](const std::string& line) {
    std::printf("dealer: %s\n", line.c_str());
    std::fflush(stdout);
  });
  if (!server.Start(static_cast<std::uint16_t>(port))) {
    std::fprintf(stderr, "corvant-dealer: cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  dealer::WebServer web;
  if (!updateDir.empty() || !chartsDir.empty()) {
    if (!updateDir.empty()) web.AddFolder("/update/", updateDir);
    // Each request is logged. An update folder without a server list gets
    // one that names this dealer, so the terminal's start-up finds its way
    // here.
    const bool ownList =
        !updateDir.empty() && !std::filesystem::exists(std::filesystem::path(updateDir) / "ip.xml");
    // Built only after server.Start: with "--port 0" the real port is not known earlier. The check
    // for an "ip.xml" is also made just once, so a file added to the folder later does not replace
    // this list.
    const std::string list = dealer::ServerListXml(server.Port());
    web.SetBodyHook([ownList, list](const dealer::WebRequest& request) -> std::optional<std::string> {
      std::printf("dealer: web %s %s\n", request.method.c_str(), request.path.c_str());
      std::fflush(stdout);
      if (ownList && request.path == "/update/ip.xml") return list;
      return std::nullopt;
    });
    if (!chartsDir.empty()) web.AddFolder("/charts/", chartsDir);
    web.SetReplyDelay(std::chrono::milliseconds(webDelayMs));
    if (!web.Start(static_cast<std::uint16_t>(webPort))) {
      std::fprintf(stderr, "corvant-dealer: cannot listen for the web folders on port %d\n", webPort);
      return 1;
    }
    std::printf("dealer: web folders at %s\n", web.Url("/").c_str());
    std::fflush(stdout);
  }
  std::thread steering;
  if (steerFd >= 0) {
    std::printf("dealer: steered from %s\n", steerFile.c_str());
    std::fflush(stdout);
    // The thread uses `server` and `stop` by reference, so it has to be joined before either goes
    // out of scope.
    steering = std::thread([&server, steerFd, &stop] { dealer::SteerFrom(server, steerFd, stop); });
  }
  // Blocks the main thread until a signal arrives. The result is not looked at, so reaching the
  // limit of 8760 hours leads to the same shutdown.
  platform::net::WaitWakeUp(stop, std::chrono::hours(24 * 365));
  // Joined before the servers are stopped, so that no steered line reaches a dealer that is
  // shutting down. Without --steer there is no thread to join.
  if (steering.joinable()) steering.join();
  std::printf("dealer: stopping\n");
  web.Stop();
  server.Stop();
  return 0;
}
