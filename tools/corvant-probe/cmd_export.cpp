// corvant-probe dde / export / registry: a DDE client over the local socket,
// the quote exporter's listener over the program folder's instruments
// cache, a client of that listener, and one value of the registry store.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "data/instrument_list.h"
#include "export/core/quote_exporter.h"
#include "platform/dde/dde_server.h"
#include "platform/net/address.h"
#include "platform/net/socket_wait.h"
#include "platform/net/tcp_socket.h"
#include "platform/paths/paths.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"
#include "shell/core/app_profile.h"
#include "tools/corvant-probe/probe.h"

namespace {

using Clock = std::chrono::steady_clock;

void PrintLine(const std::vector<std::string>& fields) {
  std::string line;
  for (const std::string& field : fields) line += (line.empty() ? "" : " ") + field;
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// Prints every line that comes within `ms`.
void Drain(platform::dde::Client& client, long long ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) return;
    if (const auto fields = client.ReadLine(static_cast<int>(left)))
      PrintLine(*fields);
    else if (client.Descriptor() < 0)
      return;
  }
}

bool IsAnswer(const std::string& verb) {
  return verb == "OK" || verb == "FAIL" || verb == "DATA" || verb == "NODATA" || verb == "END";
}

// Each LINE is sent (blanks separate its fields, unless it holds a TAB), and
// what comes back is printed, fields separated by a blank, until its answer;
// pushed ADVDATA lines are printed as they come. "wait MS" prints what
// comes meanwhile.
int Dde(const probe::Args& args) {
  const std::string socket = probe::Option(args, "--socket", platform::dde::DefaultSocketPath().string());
  const long long tail = probe::IntOption(args, "--for", 0);
  const probe::Args lines = probe::Positional(args, {"--socket", "--for"});
  if (socket.empty()) return probe::Usage("dde");
  platform::dde::Client client;
  if (!client.Connect(socket)) {
    std::fprintf(stderr, "corvant-probe: cannot connect to %s\n", socket.c_str());
    return 1;
  }
  for (const std::string& line : lines) {
    if (line.rfind("wait ", 0) == 0) {
      Drain(client, std::atoll(line.c_str() + 5));
      continue;
    }
    std::vector<std::string> fields =
        line.find('\t') != std::string::npos ? platform::dde::SplitFields(line) : std::vector<std::string>{};
    if (fields.empty()) {
      std::string field;
      for (char c : line + " ") {
        if (c != ' ') {
          field += c;
        } else if (!field.empty()) {
          fields.push_back(field);
          field.clear();
        }
      }
    }
    if (!client.Send(fields)) {
      std::fprintf(stderr, "corvant-probe: the server closed\n");
      return 1;
    }
    for (;;) {
      const auto reply = client.ReadLine(10000);
      if (!reply) {
        std::fprintf(stderr, "corvant-probe: no answer to '%s'\n", line.c_str());
        return 1;
      }
      PrintLine(*reply);
      if (IsAnswer((*reply)[0])) break;
    }
  }
  Drain(client, tail);
  return 0;
}

PROBE_COMMAND("dde", "dde --socket SOCKET [--for MS] LINE...   # send each line (\"wait MS\" pauses), print what returns",
              Dde);

// The instruments come from the program folder's cache "ii.xml"; the
// endpoint's default address is the profile's main server. A toggle waits
// for its event, the first client served, however long that takes within
// the run's time.
int ExportListen(const probe::Args& args) {
  const long long total = probe::IntOption(args, "--for", 2000);
  std::vector<std::string> toggles;
  for (std::size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == "--toggle-once-served") toggles.push_back(args[i + 1]);
  InstrumentList instruments;
  if (!instruments.LoadXml(platform::paths::ProgramFolder() / "ii.xml")) {
    std::fprintf(stderr, "corvant-probe: no instruments in %s\n", (platform::paths::ProgramFolder() / "ii.xml").c_str());
    return 1;
  }
  ServerSettings servers;
  ProxySettings proxy;
  ReadProfile(servers, proxy);
  QuoteExporter exporter(instruments, servers.addresses[0], platform::paths::ProgramFolder() / "export.cfg");
  exporter.LoadConfig();
  std::printf("listening 127.0.0.1:%u symbols=%zu\n", exporter.ListenPort(), exporter.Symbols().size());
  std::fflush(stdout);
  const auto end = Clock::now() + std::chrono::milliseconds(total);
  if (!toggles.empty()) {
    while (exporter.ClientsServed() == 0 && Clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (exporter.ClientsServed() == 0) {
      std::fprintf(stderr, "corvant-probe: no client came to be served\n");
      return 1;
    }
  }
  for (const std::string& toggle : toggles) {
    const auto symbols = exporter.Symbols();
    bool found = false;
    for (std::size_t i = 0; i < symbols.size(); ++i) {
      const auto instrument = instruments.GetById(symbols[i].instrumentId);
      if (!instrument || QuoteExporter::SymbolOf(instrument->m_currency) != toggle) continue;
      exporter.SetExportFlag(i, symbols[i].exportFlag != 1);
      exporter.SaveConfig();
      std::printf("toggle %s flag=%d\n", toggle.c_str(), symbols[i].exportFlag != 1 ? 1 : 0);
      std::fflush(stdout);
      found = true;
    }
    if (!found) std::fprintf(stderr, "corvant-probe: no symbol %s\n", toggle.c_str());
  }
  std::this_thread::sleep_until(end);
  return 0;
}

PROBE_COMMAND("export listen", "export listen [--for MS] [--toggle-once-served SYMBOL]...   # the quote exporter's listener",
              ExportListen);

// Connects to the exporter (CORVANT_EXPORT_PORT, else 2011), trying again
// while nothing listens there yet, says "connected" on stderr, and prints
// what came until --for MS ran out or --bytes N came: the count, then the
// endpoint record and each symbol record in hexadecimal, one a line.
int ExportRead(const probe::Args& args) {
  const long long total = probe::IntOption(args, "--for", 1000);
  const long long wanted = probe::IntOption(args, "--bytes", 0);
  std::uint16_t port = QuoteExporter::kListenPort;
  if (const char* text = std::getenv("CORVANT_EXPORT_PORT"); text && *text) port = static_cast<std::uint16_t>(std::atoi(text));
  const auto end = Clock::now() + std::chrono::milliseconds(total);
  platform::net::TcpSocket socket;
  while (socket.Connect(platform::net::kLoopback, port, std::chrono::seconds(5)) != 0) {
    if (Clock::now() >= end) {
      std::fprintf(stderr, "corvant-probe: cannot connect to 127.0.0.1:%u\n", port);
      return 1;
    }
    socket = platform::net::TcpSocket();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::fprintf(stderr, "connected\n");
  std::string bytes;
  while (Clock::now() < end && (wanted <= 0 || static_cast<long long>(bytes.size()) < wanted)) {
    char buffer[4096];
    const auto result = socket.Receive(buffer, sizeof buffer);
    if (result.status == platform::net::IoStatus::Ok) {
      bytes.append(buffer, result.bytes);
    } else if (result.status == platform::net::IoStatus::WouldBlock) {
      platform::net::WaitSocket(socket, false, nullptr,
                                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()));
    } else {
      break;
    }
  }
  std::printf("bytes=%zu\n", bytes.size());
  std::size_t at = 0;
  for (std::size_t size = QuoteExporter::kEndpointBytes; at < bytes.size(); at += size, size = QuoteExporter::kSymbolBytes)
    std::printf("%s\n", platform::text::ToHex(bytes.substr(at, size), false).c_str());
  return 0;
}

PROBE_COMMAND("export read", "export read [--for MS] [--bytes N]   # what the exporter's listener sends, in hexadecimal",
              ExportRead);

int RegistryGet(const probe::Args& args) {
  const probe::Args words = probe::Positional(args);
  if (words.size() != 2) return probe::Usage("registry get");
  const auto value = platform::registry::ReadString(words[0], words[1]);
  if (!value) {
    std::fprintf(stderr, "corvant-probe: no value %s of %s\n", words[1].c_str(), words[0].c_str());
    return 1;
  }
  std::printf("%s\n", value->c_str());
  return 0;
}

PROBE_COMMAND("registry get", "registry get KEY VALUE   # one value of the registry store", RegistryGet);

}  // namespace
