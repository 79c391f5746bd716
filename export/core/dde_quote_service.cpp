/*
 * Answers DDE clients from an array of topics that Start builds and Refresh fills with prices. A
 * request takes two steps: LinkKey turns topic, item and format into one integer, and AdviseText
 * turns that integer back into a topic and a side and writes the price. Rates messages arrive
 * through the hook Start installs, which only posts an advise round to the server.
 */
#include "export/core/dde_quote_service.h"

#include <langinfo.h>
#include <charconv>
#include <locale.h>

#include "data/client_data.h"
#include "data/data_manager.h"
#include "data/dde_quote_server.h"
#include "data/instrument_list.h"
#include "foundation/log.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"

DdeQuoteService& DdeQuoteService::Global() {
  static DdeQuoteService service(ClientData::instance().Instruments(), [](int id, double& bid, double& ask) {
    return DataManager::Global().GetKnownBidAsk(id, bid, ask);
  });
  return service;
}

DdeQuoteService::DdeQuoteService(const InstrumentList& instruments, RateSource rates)
    : m_instruments(instruments), m_rates(std::move(rates)), m_server(kService, *this) {}

// The advise hook captures this, so it has to be gone before the object is.
DdeQuoteService::~DdeQuoteService() { Stop(); }

bool DdeQuoteService::Init(platform::ui::WindowHandle main_window) {
  AppService::Init(main_window);
  const std::filesystem::path socket = platform::dde::DefaultSocketPath();
  if (socket.empty()) {
    Log("DDE: no socket (neither CORVANT_DDE_SOCKET nor XDG_RUNTIME_DIR is set); quotes are not served");
    return false;
  }
  std::string error;
  if (!Start(socket, &error)) {
    Log("DDE: quotes are not served: " + error);
    return false;
  }
  return true;
}

bool DdeQuoteService::Start(const std::filesystem::path& socket, std::string* error) {
  // The server's thread reads m_topics without a lock, so the topics are rebuilt only while it is
  // stopped; new instruments appear after Stop and another Start.
  if (m_server.IsRunning()) return true;
  m_topics.clear();
  m_topicIndex.clear();
  m_exactIndex.clear();
  if (const auto list = m_instruments.Current())
    for (const Npp_Instrument& instrument : list->instruments) {
      // emplace keeps the first entry of a name: with "EURUSD" at 0 and "eurusd" at 1, both names
      // lead to index 0.
      const auto first = m_topicIndex.emplace(platform::text::UpperCase(instrument.m_currency),
                                              static_cast<int>(m_topics.size()));
      m_exactIndex.emplace(instrument.m_currency, first.first->second);
      m_topics.push_back({instrument.m_currency, instrument.m_id});
    }
  m_separator = ReadDecimalSeparator();
  // Topics and separator are set before this, as a client may ask as soon as the socket is served.
  if (!m_server.Start(socket, error)) return false;
  DdeQuoteServer::Global().SetAdvise([this](DdeQuoteServer::TopicHandle, DdeQuoteServer::ItemHandle, unsigned& error) {
    if (m_server.PostAdvise()) return 1;
    error = 1;
    return 0;
  });
  return true;
}

void DdeQuoteService::Stop() {
  if (!m_server.IsRunning()) return;
  // The hook goes first, so that no rates message posts a round to a server being ended.
  DdeQuoteServer::Global().SetAdvise(nullptr);
  m_server.Stop();
}

std::string DdeQuoteService::FormatQuote(double price, char separator) {
  std::string text;
  FormatQuote(price, separator, text);
  return text;
}

void DdeQuoteService::FormatQuote(double price, char separator, std::string& text) {
  // What "%f" writes, without printf's cost on the hot road of every link.
  char buffer[400];
  // The longest double has 309 digits before the point, so 400 bytes hold it with sign, point and
  // six decimals. 1.2345 with ',' becomes "1,234500".
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, price, std::chars_format::fixed, 6);
  for (char* c = buffer; c != written.ptr; ++c)
    if (*c == '.') *c = separator;
  text.assign(buffer, written.ptr);
}

char DdeQuoteService::ReadDecimalSeparator() {
  platform::registry::RegistryKey key("Control Panel\\International");
  if (key.Open()) {
    const auto value = key.ReadString("sDecimal", 10);
    if (value && !value->empty()) return (*value)[0];
  }
  // The user's number format, read without changing the program's locale.
  char separator = '.';
  if (locale_t user = ::newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0))) {
    const char* radix = ::nl_langinfo_l(RADIXCHAR, user);
    // Only a radix of one byte fits the char; a longer one leaves '.'.
    if (radix && radix[0] && !radix[1]) separator = radix[0];
    ::freelocale(user);
  }
  return separator;
}

void DdeQuoteService::Refresh() {
  // An empty source, or one that knows no price, clears hasRate, and AdviseText then ignores the
  // old numbers.
  for (Topic& topic : m_topics) topic.hasRate = m_rates && m_rates(topic.instrumentId, topic.bid, topic.ask);
}

std::vector<std::string> DdeQuoteService::Topics() {
  std::vector<std::string> names;
  names.reserve(m_topics.size());
  for (const Topic& topic : m_topics) names.push_back(topic.name);
  return names;
}

int DdeQuoteService::FindTopic(const std::string& name) const {
  if (const auto exact = m_exactIndex.find(name); exact != m_exactIndex.end()) return exact->second;
  const auto found = m_topicIndex.find(platform::text::UpperCase(name));
  return found == m_topicIndex.end() ? -1 : found->second;
}

int DdeQuoteService::ItemSide(const std::string& item) {
  const auto is = [&item](const char* name) {
    if (item.size() != 3) return false;
    for (int i = 0; i < 3; ++i)
      if ((item[i] & ~0x20) != name[i]) return false;  // ASCII letters without regard to case
    return true;
  };
  return is("BID") ? 0 : is("ASK") ? 1 : -1;
}

std::optional<std::string> DdeQuoteService::Request(const std::string& topic, const std::string& item, int format) {
  const std::int64_t key = LinkKey(topic, item, format);
  std::string text;
  // AdviseText does not check its index, so a negative key must stop here.
  if (key < 0 || !AdviseText(key, text)) return std::nullopt;
  return text;
}

std::int64_t DdeQuoteService::LinkKey(const std::string& topic, const std::string& item, int format) {
  if (format != platform::dde::kTextFormat) return -1;
  const int side = ItemSide(item);
  if (side < 0) return -1;
  const int index = FindTopic(topic);
  if (index < 0) return -1;
  // Topic 3 gives 6 for "BID" and 7 for "ASK"; AdviseText gets back 7 / 2 = 3 and the remainder 1.
  return std::int64_t{index} * 2 + side;
}

bool DdeQuoteService::AdviseText(std::int64_t key, std::string& text) {
  const Topic& quote = m_topics[static_cast<std::size_t>(key / 2)];
  if (!quote.hasRate) return false;
  FormatQuote(key % 2 ? quote.ask : quote.bid, m_separator, text);
  return true;
}
