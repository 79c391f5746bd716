#pragma once
// The terminal's DDE quote server: service "VA2000", one topic per
// instrument (its name as the trading server gives it), items "BID" and
// "ASK", the text format only. A quote is the price written "%f" with the
// user's decimal separator. It serves over the DDE stand-in (a local
// socket, platform/dde) and installs its advise as the rates task's
// DdeQuoteServer hook, so every rates message pushes the new prices to the
// clients' advise links.
//
// Requests are answered on the server's own thread from one snapshot of the
// latest rates, taken at each advise round: never from the server (an
// instrument without rates has no data), and a client reads the same text it
// was last pushed.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/app_service.h"
#include "platform/dde/dde_server.h"

class InstrumentList;

class DdeQuoteService : public AppService, private platform::dde::Handler {
 public:
  static constexpr const char* kService = "VA2000";
  // The latest known prices of an instrument, without asking the server;
  // false when it never had a tick.
  using RateSource = std::function<bool(int instrumentId, double& bid, double& ask)>;

  // The program's server, over the program's instruments and data manager.
  static DdeQuoteService& Global();

  DdeQuoteService(const InstrumentList& instruments, RateSource rates);
  ~DdeQuoteService() override;  // Stop

  // Start on the default socket (platform::dde::DefaultSocketPath); the
  // result is false when there is no DDE (no socket path, another copy
  // serves it). The caller goes on either way.
  bool Init(platform::ui::WindowHandle main_window) override;
  // Takes the topics from the instruments list as it is now, reads the
  // decimal separator, serves `socket` and installs the advise hook.
  bool Start(const std::filesystem::path& socket, std::string* error = nullptr);
  // Removes the advise hook and ends the server.
  void Stop();
  bool IsRunning() const { return m_server.IsRunning(); }
  platform::dde::Server& Server() { return m_server; }

  char DecimalSeparator() const { return m_separator.load(); }
  // After Start: the next answers use it.
  void SetDecimalSeparator(char separator) { m_separator = separator; }

  // "%f" of the price with '.' replaced by the separator.
  static std::string FormatQuote(double price, char separator);
  // The same into `text` (its room kept).
  static void FormatQuote(double price, char separator, std::string& text);
  // The registry's "sDecimal" of "Control Panel\International", else the
  // radix of the environment's LC_NUMERIC, else '.'.
  static char ReadDecimalSeparator();

 private:
  struct Topic {
    std::string name;  // the instrument's name
    int instrumentId = 0;
    bool hasRate = false;
    double bid = 0;
    double ask = 0;
  };

  // platform::dde::Handler, on the server's thread.
  void Refresh() override;
  std::vector<std::string> Topics() override;
  std::optional<std::string> Request(const std::string& topic, const std::string& item, int format) override;
  bool AcceptsFormat(int format) override { return format == platform::dde::kTextFormat; }
  // A link's key: its topic's index times two, plus one for "ASK".
  std::int64_t LinkKey(const std::string& topic, const std::string& item, int format) override;
  bool AdviseText(std::int64_t key, std::string& text) override;
  // 0 for "BID", 1 for "ASK" (ASCII letters without regard to case), else -1.
  static int ItemSide(const std::string& item);

  // The topic's index, or -1 (names compare without regard to case).
  int FindTopic(const std::string& name) const;

  const InstrumentList& m_instruments;
  RateSource m_rates;
  std::vector<Topic> m_topics;  // fixed at Start; prices written on the server's thread
  std::unordered_map<std::string, int> m_topicIndex;  // upper-cased name -> first topic of that name
  std::unordered_map<std::string, int> m_exactIndex;  // the name as listed -> the same topic (no upper-casing)
  std::atomic<char> m_separator{'.'};
  platform::dde::Server m_server;
};
