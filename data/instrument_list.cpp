/*
 * Turns server records or a cache file into instruments, drops those with an unusable pip size and
 * publishes the rest as a snapshot that is not changed afterwards. Both loaders end in Replace,
 * which builds the look-up maps before the shared pointer is swapped under the lock. Readers copy
 * that pointer and then search without the lock. A separate atomic pointer names the list that
 * answers pip size look-ups; it stays null until ServeTickPips runs.
 */
#include "data/instrument_list.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "data/cache_files.h"
#include "data/client_requests.h"
#include "foundation/log.h"
#include "foundation/socket_exception.h"
#include "platform/text/text.h"
#include "protocol/session_manager.h"

#include "foundation/xml/tag.h"
#include "foundation/xml/writer.h"

int Npp_Instrument::digits() const {
  // The negated comparison also catches NaN, since NaN > 0 is false.
  if (!(m_pips > 0) || !std::isfinite(m_pips)) return 0;
  // A small tolerance keeps 0.0001 at 4 when log10 gives 3.9999999.
  const double decimals = std::ceil(-std::log10(m_pips) - 1e-9);
  // A size of 0.0005 gives 3.3, so 4 decimals; 100 gives -2, which is raised to 0.
  return static_cast<int>(std::clamp(decimals, 0.0, double{kMaxDigits}));
}

bool Npp_Instrument::hasUsablePips() const {
  // 0 is what a missing, empty or unreadable size reads as: no price can be
  // shown or checked against it either.
  return m_pips > 0 && std::isfinite(m_pips) && m_pips >= std::pow(10.0, -kMaxDigits) * (1 - 1e-9);
}

namespace {

// Drops (with a log line) the instruments whose pips no price can be built
// on: an infinite or vanishing size would give nonsense digits everywhere.
std::vector<Npp_Instrument> WithUsablePips(std::vector<Npp_Instrument> list, const char* source) {
  std::erase_if(list, [source](const Npp_Instrument& i) {
    if (i.hasUsablePips()) return false;
    Log("Instrument list: " + std::string(source) + ": instrument " + std::to_string(i.m_id) + " \"" +
        i.m_currency + "\" refused: pip size " + platform::text::FormatC("%g", i.m_pips));
    return true;
  });
  return list;
}

}  // namespace

// Only the space character is dropped. Different names can share a label: "GOLD SPOT" and
// "GOLDSPOT" both give "GOLDSPOT".
std::string Npp_Instrument::MakeLabel(std::string_view name) {
  std::string label;
  label.reserve(name.size());
  for (char c : name) {
    if (c == ' ') continue;
    label += c == '/' ? '|' : c;
  }
  return label;
}

Npp_Instrument Npp_Instrument::FromServer(const QueryResponse::INSTRUMENTS& r) {
  Npp_Instrument i(r.INSTRUMENT_ID);
  i.m_currency = r.NAME;
  i.m_label = MakeLabel(r.NAME);
  i.m_interest = r.INTEREST;
  i.m_pips = r.PIPS;
  i.m_margin = r.MARGIN;
  i.m_imm = r.IMM;
  i.m_idPL = r.PLID;
  // Any value other than 1 means the rate is used as it is.
  i.m_shouldInvPL = r.PLINV == 1;
  return i;
}

// The element names must match those in readXml, or a saved field comes back as its default.
void Npp_Instrument::writeXml(XML_Parser::Writer& w) const {
  w.OpenElement("INSTRUMENT");
  w.WriteIntElement("id", m_id);
  w.WriteTextElement("currency", m_currency);
  w.WriteTextElement("label", m_label);
  w.WriteDoubleElement("interest", m_interest);
  w.WriteDoubleElement("pips", m_pips);
  w.WriteDoubleElement("margin", m_margin);
  w.WriteIntElement("imm", m_imm);
  w.WriteIntElement("idPL", m_idPL);
  w.WriteBoolElement("shouldInvPL", m_shouldInvPL);
  w.CloseElement("INSTRUMENT");
}

void Npp_Instrument::readXml(const XML_Parser::Tag& e) {
  m_id = e.GetInt("id", 0);
  m_currency = e.GetChildText("currency", "");
  m_label = e.GetChildText("label", "");
  m_interest = e.GetDouble("interest", 0);
  // A record without a size gets 0 here, which makes LoadXml drop it afterwards.
  m_pips = e.GetDouble("pips", 0);
  m_margin = e.GetDouble("margin", 0);
  m_imm = e.GetInt("imm", 0);
  m_idPL = e.GetInt("idPL", 0);
  m_shouldInvPL = e.GetChildBool("shouldInvPL", false);
}

// ---------------------------------------------------------------------------

namespace {

// The list the rates readers take pip sizes from; null before any list was
// loaded.
std::atomic<const InstrumentList*> g_pipSource{nullptr};

double PipsOfServedList(int instrumentId) {
  const InstrumentList* list = g_pipSource.load(std::memory_order_acquire);
  if (!list) return 0;
  // Holding the snapshot keeps the record alive even if the list is replaced during the look-up.
  const auto s = list->Current();
  const auto it = s->byId.find(instrumentId);
  return it == s->byId.end() ? 0 : s->instruments[it->second].m_pips;
}

}  // namespace

InstrumentList::~InstrumentList() {
  const InstrumentList* self = this;
  // Clears the pointer only if this list is still the one serving, so a list that took over stays
  // in place. The exchange overwrites its expected value on failure, hence the local copy.
  g_pipSource.compare_exchange_strong(self, nullptr);
}

void InstrumentList::ServeTickPips() const {
  // The list is stored before the function is registered, so a first look-up through it already
  // finds a list.
  g_pipSource.store(this, std::memory_order_release);
  QueryResponse::SetPipSizeLookup(&PipsOfServedList);
}

bool InstrumentList::LoadFromServer(SessionManager& session) {
  Npp_TableHolder<QueryResponse::INSTRUMENTS> table;
  try {
    table = RequestInstruments(session);
  } catch (const SOCKETSERVER::CException& e) {
    Log("Instrument list unreadable: " + e.GetMessage());
    return false;
  }
  if (table.IsNull()) return false;
  std::vector<Npp_Instrument> list;
  list.reserve(table->size());
  for (const auto& record : *table) list.push_back(Npp_Instrument::FromServer(record));
  // An empty table, or one whose records are all refused, still replaces the list and counts as
  // success.
  Replace(WithUsablePips(std::move(list), "server"));
  return true;
}

std::shared_ptr<const InstrumentList::Snapshot> InstrumentList::Current() const {
  std::lock_guard lock(m_lock);
  return m_snapshot;
}

void InstrumentList::Publish(std::shared_ptr<const Snapshot> snapshot) {
  std::lock_guard lock(m_lock);
  m_snapshot = std::move(snapshot);
}

int InstrumentList::GetCount() const { return static_cast<int>(Current()->instruments.size()); }

std::optional<Npp_Instrument> InstrumentList::GetAt(int index) const {
  // Each call takes its own snapshot, so a loop over GetCount and GetAt can straddle a
  // replacement; use Current for a consistent pass.
  const auto s = Current();
  if (index < 0 || static_cast<std::size_t>(index) >= s->instruments.size()) return std::nullopt;
  return s->instruments[static_cast<std::size_t>(index)];
}

std::optional<Npp_Instrument> InstrumentList::GetById(std::int32_t id) const {
  const auto s = Current();
  const auto it = s->byId.find(id);
  if (it == s->byId.end()) return std::nullopt;
  return s->instruments[it->second];
}

// The label must already be in MakeLabel form: "EUR|USD" can be found, "EUR/USD" cannot.
std::optional<std::int32_t> InstrumentList::IdByLabel(std::string_view label) const {
  const auto s = Current();
  const auto it = s->byLabel.find(label);
  if (it == s->byLabel.end()) return std::nullopt;
  return it->second;
}

std::vector<std::int32_t> InstrumentList::Ids() const {
  const auto s = Current();
  std::vector<std::int32_t> ids;
  ids.reserve(s->instruments.size());
  for (const auto& i : s->instruments) ids.push_back(i.m_id);
  return ids;
}

void InstrumentList::Replace(std::vector<Npp_Instrument> instruments) {
  auto s = std::make_shared<Snapshot>();
  s->instruments = std::move(instruments);
  for (std::size_t i = 0; i < s->instruments.size(); ++i) {
    // Duplicates stay in the vector and only the look-up moves on: ids 5, 7, 5 give three records,
    // with id 5 leading to index 2.
    s->byId[s->instruments[i].m_id] = i;
    s->byLabel[s->instruments[i].m_label] = s->instruments[i].m_id;
  }
  Publish(std::move(s));
}

void InstrumentList::Add(const Npp_Instrument& instrument) {
  // The lock is held from copy to swap, so two concurrent additions cannot lose one another. The
  // pointer is set directly because Publish would lock the same non-recursive mutex again. Each
  // call copies the whole list.
  std::lock_guard lock(m_lock);
  auto s = std::make_shared<Snapshot>(*m_snapshot);
  s->instruments.push_back(instrument);
  s->byId[instrument.m_id] = s->instruments.size() - 1;
  s->byLabel[instrument.m_label] = instrument.m_id;
  m_snapshot = std::move(s);
}

// Publishes an empty snapshot rather than null, because readers dereference the pointer unchecked.
void InstrumentList::Clear() { Publish(std::make_shared<Snapshot>()); }

bool InstrumentList::LoadXml(const std::filesystem::path& path) {
  std::vector<Npp_Instrument> list;
  std::unique_ptr<XML_Parser::Tag> root(cache_files::ParseCacheFile(path, cache_files::kMaxInstrumentsBytes, true));
  if (root) {
    // Every child of the root is read as an instrument, whatever its element name.
    for (int i = 0; i < root->GetChildCount(); ++i) {
      Npp_Instrument instrument;
      instrument.readXml(*root->GetChild(i));
      list.push_back(std::move(instrument));
    }
  }
  Replace(WithUsablePips(std::move(list), "cache file"));
  return root != nullptr;
}

bool InstrumentList::SaveXml(const std::filesystem::path& path) const {
  // One snapshot serves the whole write, so a replacement meanwhile cannot mix two lists in the
  // file.
  const auto s = Current();
  if (s->instruments.empty()) return true;
  return cache_files::SaveCacheFile(path, cache_files::kMaxInstrumentsBytes, [&s](XML_Parser::Writer& w) {
    w.OpenElement("INSTRUMENTS");
    for (const auto& i : s->instruments) i.writeXml(w);
    w.CloseElement("INSTRUMENTS");
  });
}
