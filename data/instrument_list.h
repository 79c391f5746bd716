#pragma once
// The tradable instruments. The list is filled once (from the server or the
// "ii.xml" cache) and then only read, from several threads: it is published
// as one immutable snapshot that readers take whole, so a reader never sees
// a half-filled list and lookups never change it.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace XML_Parser {
class Tag;
class Writer;
}  // namespace XML_Parser
namespace QueryResponse {
struct INSTRUMENTS;
}
class SessionManager;

struct Npp_Instrument {
  std::int32_t m_id = 0;
  std::string m_currency;  // the name as the server sends it, e.g. "EUR/USD"
  std::string m_label;     // the name without blanks, '/' as '|': a key
  double m_interest = 0;
  double m_pips = 0;  // the price of one point
  double m_margin = 0;
  std::int32_t m_imm = 0;   // units per lot before the account multiplier
  std::int32_t m_idPL = 0;  // the instrument whose rate converts the profit; 0 for none
  bool m_shouldInvPL = false;  // use the inverse of that rate

  Npp_Instrument() = default;
  explicit Npp_Instrument(std::int32_t id) : m_id(id) {}

  double pips() const { return m_pips; }
  static constexpr int kMaxDigits = 10;
  // Price decimals: ceil(-log10(pips)) within 0..kMaxDigits; 0 when pips is
  // not positive.
  int digits() const;
  // Pips that prices can be built on: a finite size above 0 of at most
  // kMaxDigits decimals. A list drops an instrument without them.
  bool hasUsablePips() const;

  // "EUR/USD" -> "EUR|USD", "GOLD SPOT" -> "GOLDSPOT".
  static std::string MakeLabel(std::string_view name);
  // The instrument of a server record (its commission and rate width are
  // not kept).
  static Npp_Instrument FromServer(const QueryResponse::INSTRUMENTS& record);

  void writeXml(XML_Parser::Writer& writer) const;
  void readXml(const XML_Parser::Tag& element);
};

class InstrumentList {
 public:
  // One published state of the list.
  struct Snapshot {
    std::vector<Npp_Instrument> instruments;  // in the order received
    std::unordered_map<std::int32_t, std::size_t> byId;
    std::map<std::string, std::int32_t, std::less<>> byLabel;
  };

  InstrumentList() = default;
  ~InstrumentList();  // stops serving tick pip sizes
  InstrumentList(const InstrumentList&) = delete;
  InstrumentList& operator=(const InstrumentList&) = delete;

  int GetCount() const;
  // A copy of the record; nullopt for an index outside the list.
  std::optional<Npp_Instrument> GetAt(int index) const;
  // A copy of the record with that id; nullopt for an id not in the list.
  std::optional<Npp_Instrument> GetById(std::int32_t id) const;
  std::optional<std::int32_t> IdByLabel(std::string_view label) const;
  // Every id, in list order.
  std::vector<std::int32_t> Ids() const;
  // The whole current state; stays valid and unchanged however the list is
  // replaced later.
  std::shared_ptr<const Snapshot> Current() const;

  // Publishes a new list at once (a later record with the same id or label
  // wins the look-up).
  void Replace(std::vector<Npp_Instrument> instruments);
  void Add(const Npp_Instrument& instrument);
  void Clear();

  // The server's list, asked for without a time limit. False when no list
  // came back (refused, connection lost, unreadable): the list keeps what it
  // had.
  bool LoadFromServer(SessionManager& session);

  // Makes this list the one the rates readers take each instrument's pip
  // size from (QueryResponse::SetPipSizeLookup), until another list takes
  // over or this one is destroyed. An id not in the list has pip size 0.
  // The program's list lives until the process ends; any other list must
  // outlive the rates readers running while it serves.
  void ServeTickPips() const;

  // The cache file: the list becomes the file's records, or empty when the
  // file is missing or damaged (false then). A file over the instrument
  // cache's bound is set aside unread and the trader told
  // (data/cache_files.h).
  bool LoadXml(const std::filesystem::path& path);
  // Nothing at all for an empty list (an existing file stays). False when
  // the file could not be written, or would be longer than its reader takes
  // (the existing file stays).
  bool SaveXml(const std::filesystem::path& path) const;

  // A logged-on start that got no list (none from the server, none saved)
  // awaits the one asked for again: until the windows have taken it, what
  // stands on the list waits too. Rates read without it have no prices (no
  // pip size), so the rates that come are dropped and asked for again once
  // the list came; and the subscription list the windows name meanwhile is
  // not the trader's, so it is not written over the one the server keeps.
  // Any thread.
  void SetAwaited(bool awaited) { m_awaited.store(awaited); }
  bool Awaited() const { return m_awaited.load(); }

 private:
  void Publish(std::shared_ptr<const Snapshot> snapshot);

  mutable std::mutex m_lock;  // guards the pointer, not the snapshot
  std::shared_ptr<const Snapshot> m_snapshot = std::make_shared<Snapshot>();
  std::atomic<bool> m_awaited{false};
};
