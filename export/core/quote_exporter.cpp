/*
 * Hands a table of instrument names and export flags to one local TCP client at a time and keeps
 * the same table in a config file. LoadConfig fills the table and starts the listener thread; the
 * setters change it in memory under m_lock; SaveConfig writes the file, raises m_changed and wakes
 * the listener, which sends the table again. A setter without SaveConfig therefore reaches a
 * connected client only with the next send. The listener copies the table under the lock and sends
 * the copy without it, so a slow client does not hold up the setters.
 */
#include "export/core/quote_exporter.h"

#include <arpa/inet.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "data/instrument_list.h"
#include "foundation/log.h"
#include "platform/net/address.h"
#include "platform/net/socket_wait.h"
#include "platform/text/text.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kSendLimit = 5s;
constexpr auto kClientPoll = 100ms;

std::atomic<QuoteExporter*> g_current{nullptr};

std::uint16_t PortFromEnvironment() {
  if (const char* text = std::getenv("CORVANT_EXPORT_PORT"); text && *text) {
    // Text that is no number, or one outside 1 to 65535, falls back to kListenPort.
    const auto value = platform::text::ParseInt(text);
    if (value && *value > 0 && *value <= 65535) return static_cast<std::uint16_t>(*value);
  }
  return QuoteExporter::kListenPort;
}

void PutU32(std::string& out, std::uint32_t value) {
  // Low byte first whatever the machine: 0x01020304 goes out as 04 03 02 01.
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A name in its 20-byte field: windows-1251, zero-filled.
void PutName(std::string& out, const std::string& name) {
  // The first resize cuts or pads to kMaxName, the second adds one zero more, so that even a name
  // of full length ends in a zero.
  std::string bytes = platform::text::ToCp1251(name);
  bytes.resize(QuoteExporter::kMaxName);
  bytes.resize(QuoteExporter::kMaxName + 1, '\0');
  out += bytes;
}

// A name without the blanks at its ends: the file's reader drops them
// around a value, so a name that kept them would read back otherwise.
std::string WithoutEndBlanks(std::string name) {
  // In a name of blanks alone both searches give npos: min then erases it whole, and npos + 1
  // wraps to 0.
  name.erase(0, std::min(name.find_first_not_of(' '), name.size()));
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}

// A name read from the file, cut to what its field holds (a cut may leave a
// blank at its end).
std::string FitName(const std::string& name) {
  // Measured and cut in windows-1251, where a letter is one byte, so the cut cannot split a letter
  // as it could in UTF-8.
  const std::string bytes = platform::text::ToCp1251(name);
  if (bytes.size() <= QuoteExporter::kMaxName) return name;
  return WithoutEndBlanks(platform::text::FromCp1251(bytes.substr(0, QuoteExporter::kMaxName)));
}

bool FitsField(const std::string& name) {
  return platform::text::ToCp1251(name).size() <= QuoteExporter::kMaxName && name.find('\0') == std::string::npos;
}

}  // namespace

// m_config is built from m_configPath, so the class has to declare the path before it.
QuoteExporter::QuoteExporter(const InstrumentList& instruments, std::string defaultAddress,
                             std::filesystem::path configFile, std::uint16_t listenPort)
    : m_instruments(instruments),
      m_defaultAddress(std::move(defaultAddress)),
      m_configPath(std::move(configFile)),
      m_listenPort(listenPort ? listenPort : PortFromEnvironment()),
      m_config(m_configPath.string()) {
  m_config.Load();  // a missing file leaves every default
}

QuoteExporter::~QuoteExporter() {
  // The thread uses this object's members, so it has to end before they go.
  StopListener();
  QuoteExporter* self = this;
  // Clears the current exporter only when it is this one; one set later stays.
  g_current.compare_exchange_strong(self, nullptr);
}

QuoteExporter* QuoteExporter::Current() { return g_current.load(); }
void QuoteExporter::SetCurrent(QuoteExporter* exporter) { g_current = exporter; }

std::string QuoteExporter::SymbolOf(const std::string& instrumentName) {
  std::string symbol;
  for (char c : instrumentName)
    if (c >= 'A' && c <= 'Z') symbol += c;
  return symbol;
}

std::string QuoteExporter::AddressText(std::uint32_t address) {
  return platform::text::FormatC("%d.%d.%d.%d", static_cast<int>(address >> 24), static_cast<int>((address >> 16) & 0xFF),
                                 static_cast<int>((address >> 8) & 0xFF), static_cast<int>(address & 0xFF));
}

std::uint32_t QuoteExporter::ParseAddress(const std::string& text) { return ntohl(::inet_addr(text.c_str())); }

void QuoteExporter::LoadConfig() {
  {
    std::lock_guard lock(m_lock);
    m_symbols.clear();
    const int names = m_config.GetSection(-1, "names");
    if (const auto list = m_instruments.Current()) {
      for (const Npp_Instrument& instrument : list->instruments) {
        const std::string sym = SymbolOf(instrument.m_currency);
        ExportSymbol record;
        record.instrumentId = instrument.m_id;
        const std::string bidKey = sym + "_BID", askKey = sym + "_ASK";
        // A name missing from the file defaults to its own key, such as "EURUSD_BID".
        record.bidName = FitName(m_config.GetValue(names, bidKey, bidKey));
        record.askName = FitName(m_config.GetValue(names, askKey, askKey));
        record.exportFlag = std::atoi(m_config.GetValue(names, sym, "0").c_str());
        m_symbols.push_back(std::move(record));
      }
    }
    const int address = m_config.GetSection(-1, "address");
    m_endpoint.address = ParseAddress(m_config.GetValue(address, "address", m_defaultAddress));
    m_endpoint.port = static_cast<std::uint16_t>(std::atoi(m_config.GetValue(address, "port", "2010").c_str()));
  }
  // Started after the table is filled, so the first client gets the loaded names; HasThread keeps
  // a second LoadConfig from starting it again.
  if (!m_listener.HasThread()) m_listener.Start();
}

bool QuoteExporter::SaveConfig() {
  bool saved;
  {
    std::lock_guard lock(m_lock);
    const int names = m_config.GetSection(-1, "names");
    for (const ExportSymbol& record : m_symbols) {
      const auto instrument = m_instruments.GetById(record.instrumentId);
      const std::string sym = SymbolOf(instrument ? instrument->m_currency : std::string());
      m_config.SetValue(names, sym + "_BID", record.bidName);
      m_config.SetValue(names, sym + "_ASK", record.askName);
      m_config.SetValue(names, sym, std::to_string(record.exportFlag));
    }
    const int address = m_config.GetSection(-1, "address");
    m_config.SetValue(address, "address", AddressText(m_endpoint.address));
    m_config.SetValue(address, "port", std::to_string(m_endpoint.port));
    saved = m_config.Save();
  }
  if (!saved) Log("Quote export: " + m_configPath.string() + " could not be written");
  // Set before the signal, so that the woken listener finds it; set after a failed save too, since
  // the client is sent the table in memory, not the file.
  m_changed = true;
  m_wake.Signal();
  return saved;
}

std::string QuoteExporter::GetAskName(int instrumentId) const {
  std::lock_guard lock(m_lock);
  for (const ExportSymbol& record : m_symbols)
    if (record.instrumentId == instrumentId) return record.askName;
  return {};
}

std::vector<QuoteExporter::ExportSymbol> QuoteExporter::Symbols() const {
  std::lock_guard lock(m_lock);
  return m_symbols;
}

QuoteExporter::ExportEndpoint QuoteExporter::Endpoint() const {
  std::lock_guard lock(m_lock);
  return m_endpoint;
}

bool QuoteExporter::SetExportFlag(std::size_t index, bool on) {
  std::lock_guard lock(m_lock);
  // The index is the place in Symbols(), which holds until LoadConfig rebuilds the table.
  if (index >= m_symbols.size()) return false;
  m_symbols[index].exportFlag = on ? 1 : 0;
  return true;
}

bool QuoteExporter::SetBidName(std::size_t index, const std::string& name) {
  std::lock_guard lock(m_lock);
  if (index >= m_symbols.size() || !FitsField(name)) return false;
  m_symbols[index].bidName = WithoutEndBlanks(name);
  return true;
}

bool QuoteExporter::SetAskName(std::size_t index, const std::string& name) {
  std::lock_guard lock(m_lock);
  if (index >= m_symbols.size() || !FitsField(name)) return false;
  m_symbols[index].askName = WithoutEndBlanks(name);
  return true;
}

void QuoteExporter::SetEndpoint(const ExportEndpoint& endpoint) {
  std::lock_guard lock(m_lock);
  m_endpoint = endpoint;
}

std::string QuoteExporter::EncodeSymbols(const std::vector<ExportSymbol>& symbols) {
  std::string out;
  out.reserve(symbols.size() * kSymbolBytes);
  // Each record takes 4 + 4 + 20 + 20 = 48 bytes.
  for (const ExportSymbol& record : symbols) {
    PutU32(out, static_cast<std::uint32_t>(record.instrumentId));
    PutU32(out, static_cast<std::uint32_t>(record.exportFlag));
    PutName(out, record.bidName);
    PutName(out, record.askName);
  }
  return out;
}

std::string QuoteExporter::EncodeEndpoint(const ExportEndpoint& endpoint) {
  // Sixteen bytes, with port and address high byte first, unlike the numbers of the table: port
  // 2010 (0x07DA) goes out as 07 DA.
  std::string out;
  out += '\x02';
  out += '\x00';
  out += static_cast<char>(endpoint.port >> 8);
  out += static_cast<char>(endpoint.port & 0xFF);
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((endpoint.address >> shift) & 0xFF);
  out.append(8, '\0');
  return out;
}

std::string QuoteExporter::TableBytes() const { return EncodeSymbols(Symbols()); }

bool QuoteExporter::SendAll(platform::net::TcpSocket& client, const std::string& bytes) {
  std::size_t sent = 0;
  // The deadline is fixed once and progress does not extend it; it is looked at only when the
  // socket takes no more.
  const auto end = std::chrono::steady_clock::now() + kSendLimit;
  while (sent < bytes.size()) {
    const platform::net::IoResult result = client.Send(bytes.data() + sent, bytes.size() - sent);
    if (result.status == platform::net::IoStatus::Ok) {
      sent += result.bytes;
    } else if (result.status == platform::net::IoStatus::WouldBlock) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      platform::net::WaitSocket(client, true, nullptr, left);
    } else {
      return false;
    }
  }
  return true;
}

void QuoteExporter::StopListener() {
  // The stop is requested before the signal: the listener may be waiting without a time limit, and
  // woken first it could see itself still running and wait again.
  m_listener.RequestStop();
  m_wake.Signal();
  m_listener.Join();
}

// One call is one turn: open the socket if it is not open, wait for a client, serve it. Retrying
// and taking the next client need Run to be called again.
void QuoteExporter::Listener::Run() {
  if (m_socket.Descriptor() < 0) {
    if (const int error = m_socket.Listen(platform::net::kLoopback, m_owner.m_listenPort, 5)) {
      if (!m_failureLogged)
        Log("Quote export: cannot listen on 127.0.0.1:" + std::to_string(m_owner.m_listenPort) + ": " +
            std::strerror(error) + "; trying again every " + std::to_string(m_owner.m_bindRetry.count()) + " ms");
      m_failureLogged = true;
      // Waits on the wake-up instead of sleeping, so that a stop ends the pause at once.
      platform::net::WaitWakeUp(m_owner.m_wake, m_owner.m_bindRetry);
      m_owner.m_wake.Drain();
      return;
    }
    m_failureLogged = false;
  }
  pollfd fds[2] = {{m_socket.Descriptor(), POLLIN, 0}, {m_owner.m_wake.Descriptor(), POLLIN, 0}};
  if (::poll(fds, 2, -1) < 0 || !IsRunning()) return;
  // A change saved while nobody listened stays for the next client; only
  // a stop has to be seen here.
  if (fds[1].revents) m_owner.m_wake.Drain();
  if (!(fds[0].revents & POLLIN)) return;
  std::optional<platform::net::TcpSocket> client = m_socket.Accept();
  while (client && IsRunning()) {
    std::optional<platform::net::TcpSocket> next = Serve(*client);
    client = std::move(next);  // the one served before is closed here
  }
}

// Serves one client until it goes, a send fails, or a newer client
// connects: the newer one is returned and takes over, so that a stale
// local process holding its connection cannot lock the feed program out.
std::optional<platform::net::TcpSocket> QuoteExporter::Listener::Serve(platform::net::TcpSocket& client) {
  if (!m_owner.SendAll(client, EncodeEndpoint(m_owner.Endpoint())) || !m_owner.SendAll(client, m_owner.TableBytes()))
    return std::nullopt;
  ++m_owner.m_served;
  while (IsRunning()) {
    pollfd fds[3] = {
        {client.Descriptor(), POLLIN, 0}, {m_owner.m_wake.Descriptor(), POLLIN, 0}, {m_socket.Descriptor(), POLLIN, 0}};
    // The time limit lets the loop look at IsRunning and m_changed again even without a signal;
    // after EINTR the revents are still 0 as set above, so the turn leaves the sockets alone.
    if (::poll(fds, 3, static_cast<int>(kClientPoll.count())) < 0 && errno != EINTR) return std::nullopt;
    if (fds[1].revents) m_owner.m_wake.Drain();
    if (fds[2].revents & POLLIN) {
      if (auto newer = m_socket.Accept()) {
        Log("Quote export: a new client takes over from the one connected before");
        return newer;
      }
    }
    if (fds[0].revents) {
      // The client has nothing to say: whatever it sends is read and
      // dropped, in large blocks, a bounded number per turn so that a
      // stream of garbage does not hold up changes or a newer client.
      for (int block = 0; block < 16; ++block) {
        const platform::net::IoResult read = client.Receive(m_scratch.data(), m_scratch.size());
        if (read.status == platform::net::IoStatus::Closed || read.status == platform::net::IoStatus::Failed)
          return std::nullopt;
        // A block not filled is taken to mean that nothing more is waiting.
        if (read.status != platform::net::IoStatus::Ok || read.bytes < m_scratch.size()) break;
      }
    }
    // The flag is cleared before the table is copied, so a save made during the send raises it
    // again and is sent next turn; clearing it afterwards would lose that save. Several saves
    // between two turns make one send.
    if (m_owner.m_changed.exchange(false) && !m_owner.SendAll(client, m_owner.TableBytes())) return std::nullopt;
  }
  return std::nullopt;
}
