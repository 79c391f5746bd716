#pragma once
// The quote exporter: which instruments an external feed program on this
// machine exports, under which bid and ask symbols, and which endpoint it is
// given (by default the main trading server's address, port 2010). The
// configuration lives in "export.cfg" in the program folder; a listener on
// 127.0.0.1 (port 2011) serves it to one local client at a time: on
// connection the 16-byte endpoint and the table of 48-byte symbol records,
// then the table again after every saved change. A client that connects
// while another is served takes over (the older one is closed), so a stale
// process that keeps its connection cannot shut the feed program out. The
// exporter sends no quotes itself.
//
// Wire records (little-endian integers, names windows-1251, zero-filled):
//   symbol:   i32 instrument id, i32 export flag (1 on), char bid[20], char ask[20]
//   endpoint: u16 family 2, u16 port (network order), u32 IPv4 (network order), 8 zero bytes
//
// The configuration is loaded before the listener starts, so no client sees
// a partial table; a port that cannot be bound is logged once and tried
// again every 5 s; the listener is stopped and joined when the exporter
// goes.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/config/section_config_file.h"
#include "foundation/threads/worker_thread.h"
#include "platform/net/tcp_socket.h"
#include "platform/net/wake_up.h"

class InstrumentList;

class QuoteExporter {
 public:
  static constexpr std::uint16_t kListenPort = 2011;
  static constexpr std::uint16_t kDefaultExportPort = 2010;
  static constexpr std::size_t kMaxName = 19;  // windows-1251 bytes of a symbol name
  static constexpr std::size_t kSymbolBytes = 48;
  static constexpr std::size_t kEndpointBytes = 16;

  struct ExportSymbol {
    std::int32_t instrumentId = 0;
    std::int32_t exportFlag = 0;  // 1 exported, 0 not
    std::string bidName;          // UTF-8, at most kMaxName bytes in windows-1251
    std::string askName;
  };
  struct ExportEndpoint {
    std::uint32_t address = 0;  // host order (127.0.0.1 is 0x7f000001)
    std::uint16_t port = kDefaultExportPort;
  };

  // `defaultAddress`: the main trading server's address, the endpoint's
  // address when the file names none. `listenPort` 0: kListenPort, or
  // CORVANT_EXPORT_PORT when that is set.
  QuoteExporter(const InstrumentList& instruments, std::string defaultAddress, std::filesystem::path configFile,
                std::uint16_t listenPort = 0);
  ~QuoteExporter();  // stops and joins the listener
  QuoteExporter(const QuoteExporter&) = delete;
  QuoteExporter& operator=(const QuoteExporter&) = delete;

  // The one the program made at start-up (null before).
  static QuoteExporter* Current();
  static void SetCurrent(QuoteExporter* exporter);

  // Builds the symbol table (one record per instrument, in list order) and
  // the endpoint from the file, then starts the listener.
  void LoadConfig();
  // Writes the table and the endpoint to the file and tells the listener to
  // send the table again. False when the file could not be written (the
  // client is told all the same).
  bool SaveConfig();

  // The ask name of the instrument's record, empty when it has none.
  std::string GetAskName(int instrumentId) const;

  // --- the dialog's edits (any thread; none of them saves) ---
  std::vector<ExportSymbol> Symbols() const;
  ExportEndpoint Endpoint() const;
  bool SetExportFlag(std::size_t index, bool on);
  // False, and the record unchanged, for a name of more than kMaxName
  // windows-1251 bytes or a bad index. The blanks at a name's ends go, as
  // the file keeps none there.
  bool SetBidName(std::size_t index, const std::string& name);
  bool SetAskName(std::size_t index, const std::string& name);
  void SetEndpoint(const ExportEndpoint& endpoint);

  // The symbol of an instrument name: its letters 'A'..'Z' only.
  static std::string SymbolOf(const std::string& instrumentName);
  static std::string EncodeSymbols(const std::vector<ExportSymbol>& symbols);
  static std::string EncodeEndpoint(const ExportEndpoint& endpoint);
  // "%d.%d.%d.%d" of a host-order address; and inet_addr's reading of a
  // text (255.255.255.255 when it is no address).
  static std::string AddressText(std::uint32_t address);
  static std::uint32_t ParseAddress(const std::string& text);

  std::uint16_t ListenPort() const { return m_listenPort; }
  // How many clients have been sent the endpoint and the table so far.
  std::size_t ClientsServed() const { return m_served.load(); }
  // How long the listener waits before it tries a port it could not bind
  // again (5 s); set before LoadConfig.
  void SetBindRetryInterval(std::chrono::milliseconds interval) { m_bindRetry = interval; }
  const std::filesystem::path& ConfigFile() const { return m_configPath; }

 private:
  class Listener : public WorkerThread {
   public:
    explicit Listener(QuoteExporter& owner) : WorkerThread("Quote Export Listener"), m_owner(owner) {}
    void Run() override;

   private:
    std::optional<platform::net::TcpSocket> Serve(platform::net::TcpSocket& client);
    QuoteExporter& m_owner;
    platform::net::Listener m_socket;
    std::vector<char> m_scratch = std::vector<char>(64 * 1024);
    bool m_failureLogged = false;
  };

  std::string TableBytes() const;
  // Every byte, waiting for room up to a few seconds; false when the client
  // is gone or does not read.
  bool SendAll(platform::net::TcpSocket& client, const std::string& bytes);
  void StopListener();

  const InstrumentList& m_instruments;
  std::string m_defaultAddress;
  std::filesystem::path m_configPath;
  std::uint16_t m_listenPort;
  std::chrono::milliseconds m_bindRetry{5000};

  mutable std::mutex m_lock;  // the table, the endpoint and the file object
  SectionConfigFile m_config;
  std::vector<ExportSymbol> m_symbols;
  ExportEndpoint m_endpoint;

  std::atomic<bool> m_changed{false};  // a saved change the client has not been sent
  std::atomic<std::size_t> m_served{0};
  platform::net::WakeUp m_wake;         // a change, or the listener must stop
  Listener m_listener{*this};
};
