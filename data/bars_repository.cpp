/*
 * Finds and creates the pair of bar cache files for an instrument and period, and routes each
 * read, commit and import to the right one of the two. Reads take the main file's answer and let
 * the second file fill a gap at its end; downloaded bars are committed to the second file, while
 * archives and empty marks go to the main one. Operations run through withPair under the
 * repository's single lock, and messages gathered meanwhile are shown after it is released. A pair
 * whose files hold overlapping segments stays unusable for the run, and its operations then yield
 * null, false or nothing.
 */
#include "data/bars_repository.h"

#include "data/client_data.h"
#include "foundation/log.h"
#include "foundation/localized_text.h"
#include "platform/paths/paths.h"
#include "platform/text/text.h"
#include "platform/ui/dialogs.h"
#include "resources/string_ids.h"

Npp_BarsRepository BARS_REPOSITORY;

std::string ErrorCaption() { return RuResString(IDS_APP_TITLE).GetText() + " Error"; }

namespace {

// The name holds the code's characters in the same order, not necessarily
// side by side ("EUR/USD" holds "EURUSD").
bool HoldsInOrder(const std::string& name, const std::string& code) {
  // The search resumes just past each match, so a repeated character needs its own occurrence:
  // "EUR/USD" does not hold "EURR". An empty code matches every name.
  std::size_t at = 0;
  for (char c : code) {
    at = name.find(c, at);
    if (at == std::string::npos) return false;
    ++at;
  }
  return true;
}

}  // namespace

Npp_BarsRepositoryPair::Npp_BarsRepositoryPair(const std::filesystem::path& mainPath,
                                               const std::filesystem::path& secondPath)
    : m_main(mainPath), m_second(secondPath) {}

// Only a gap that ends the main file's plan is passed on; gaps before stored blocks stay gaps,
// whatever the second file holds there.
std::unique_ptr<Gpp_BarStore> Npp_BarsRepositoryPair::retrieve(const Npp_BarsRange& range, bool load) {
  const std::int32_t from = Gpp_DateToTime(range.From);
  // Zero stands for an open end, up to now.
  const std::int32_t to = range.IsUpTillNow ? 0 : Gpp_DateToTime(range.To);
  auto store = m_main.planAndLoad(range.Period, from, to, load);
  const Gpp_BarBlock* last = store->lastBlock();
  if (!last || last->hasData()) return store;
  // The gap is taken out before absorbing, since the second file's blocks cover the same interval
  // and would otherwise stand beside it.
  const std::unique_ptr<Gpp_BarBlock> gap = store->removeLastBlock();
  store->absorb(m_second.planAndLoad(range.Period, gap->m_from, gap->m_to, load));
  return store;
}

void Npp_BarsRepositoryPair::commitTable(const Npp_Table<QueryResponse::BAR>& table) {
  if (table.empty()) return;
  // The table runs newest first, so its back is the oldest bar.
  const std::int32_t first = Gpp_DateToTime(table.back().Time);
  const std::int32_t last = Gpp_DateToTime(table.front().Time);
  // The second file takes a batch only where its plan for the range is empty.
  if (!m_second.plan(first, last, 0)->isEmpty()) return;
  const Npp_BarsIndexNode* tail = m_second.lastSegment();
  // Extending requires the batch to start on the very bar that ends the file: with a tail ending
  // at 5000, a batch from 5000 to 8000 extends it to 8000 and its repeated first bar is dropped. A
  // batch starting at 5060 becomes a segment of its own, leaving a visible gap between them.
  if (tail && tail->m_last == first)
    m_second.extendWithTable(table, first, last);
  else
    m_second.appendTable(table, first, last);
}

// The counterpart of commitTable for bars in ascending order, so front is the oldest here.
void Npp_BarsRepositoryPair::commitArray(std::span<const Gpp_Bar> bars) {
  if (bars.empty()) return;
  const std::int32_t first = bars.front().time;
  const std::int32_t last = bars.back().time;
  if (!m_second.plan(first, last, 0)->isEmpty()) return;
  const Npp_BarsIndexNode* tail = m_second.lastSegment();
  if (tail && tail->m_last == first)
    m_second.extendWithArray(bars, first, last);
  else
    m_second.appendSegment(bars, first, last, 0);
}

std::vector<std::string> Npp_BarsRepositoryPair::takeNotices() {
  std::vector<std::string> notices = m_main.takeNotices();
  for (auto& n : m_second.takeNotices()) notices.push_back(std::move(n));
  return notices;
}

Npp_BarsRepository::Npp_BarsRepository(std::filesystem::path folder) : m_folder(std::move(folder)) {}

Npp_BarsRepository::~Npp_BarsRepository() = default;

std::string Npp_BarsRepository::keyName(std::int32_t instrument, std::int32_t period) {
  // Numbers are padded to three digits but not cut: instrument 7 with period 60 gives
  // BARS_007_060, and period 1440 keeps its four digits.
  return platform::text::FormatC("BARS_%03d_%03d", instrument, period);
}

void Npp_BarsRepository::showNotices(const std::vector<std::string>& notices) {
  for (const auto& text : notices) platform::ui::ShowNotice(ErrorCaption(), text, platform::ui::NoticeKind::Error);
}

void Npp_BarsRepository::collectNotices(Npp_BarsRepositoryPair* pair, std::vector<std::string>& notices) {
  if (!pair) return;
  for (auto& n : pair->takeNotices()) notices.push_back(std::move(n));
}

// The caller must hold m_lock, as m_pairs is read and filled here. Null means the pair is
// unusable.
Npp_BarsRepositoryPair* Npp_BarsRepository::getFileLocked(std::int32_t instrument, std::int32_t period,
                                                          std::vector<std::string>& notices) {
  const std::string key = keyName(instrument, period);
  if (auto found = m_pairs.find(key); found != m_pairs.end()) return found->second.get();
  // An empty m_folder is resolved when a key is first opened, not at construction.
  const std::filesystem::path folder = m_folder.empty() ? platform::paths::DbFolder() : m_folder;
  std::unique_ptr<Npp_BarsRepositoryPair> pair;
  try {
    pair = std::make_unique<Npp_BarsRepositoryPair>(folder / (key + ".qvb"), folder / (key + ".qva"));
  } catch (const KRedBlackTree::EKeyCollision&) {
    Log("Bar cache: " + key + " holds overlapping segments; its bars are not used in this run");
    notices.push_back(key + " - KeyCollision");
  }
  collectNotices(pair.get(), notices);
  // A null pair is stored too, so a collision is reported once and the files are not opened again
  // for that key.
  return (m_pairs[key] = std::move(pair)).get();
}

// Returns whether the pair was usable, not whether the work succeeded; callers carry their result
// out through a captured variable.
template <class Work>
bool Npp_BarsRepository::withPair(std::int32_t instrument, std::int32_t period, Work&& work) {
  std::vector<std::string> notices;
  bool found = false;
  {
    std::lock_guard lock(m_lock);
    if (auto* pair = getFileLocked(instrument, period, notices)) {
      found = true;
      work(*pair);
      collectNotices(pair, notices);
    }
  }
  // Shown outside the locked block, so a message waiting for the user does not hold up other
  // threads' bar operations.
  showNotices(notices);
  return found;
}

Npp_BarsRepositoryPair* Npp_BarsRepository::getFile(std::int32_t instrument, std::int32_t period) {
  Npp_BarsRepositoryPair* found = nullptr;
  withPair(instrument, period, [&](Npp_BarsRepositoryPair& pair) { found = &pair; });
  return found;
}

std::unique_ptr<Gpp_BarStore> Npp_BarsRepository::retrieve(const Npp_BarsRange& range, bool load) {
  std::unique_ptr<Gpp_BarStore> store;
  withPair(range.Instrument, range.Period, [&](Npp_BarsRepositoryPair& pair) { store = pair.retrieve(range, load); });
  return store;
}

void Npp_BarsRepository::commit(std::int32_t instrument, std::int32_t period,
                                const Npp_Table<QueryResponse::BAR>& table) {
  // A single bar spans no interval, and extending drops the oldest bar, which would leave nothing
  // to add.
  if (table.size() <= 1) return;
  withPair(instrument, period, [&](Npp_BarsRepositoryPair& pair) { pair.commitTable(table); });
}

void Npp_BarsRepository::commitFresh(std::int32_t instrument, std::int32_t period, std::span<const Gpp_Bar> bars) {
  if (bars.size() <= 1) return;
  withPair(instrument, period, [&](Npp_BarsRepositoryPair& pair) { pair.commitArray(bars); });
}

bool Npp_BarsRepository::specFromName(const std::filesystem::path& path, ArchiveSpec& spec, std::string& reason) {
  const auto name = ParseArchiveName(path.string());
  if (!name) {
    reason = "the file name is not that of a rates archive";
    return false;
  }
  const auto instruments = ClientData::instance().Instruments().Current();
  const Npp_Instrument* instrument = nullptr;
  for (const auto& i : instruments->instruments)
    if (HoldsInOrder(i.m_currency, name->m_code)) {
      instrument = &i;
      break;
    }
  if (!instrument) {
    reason = "no instrument matches " + name->m_code;
    return false;
  }
  const int period = ArchiveNamePeriod(name->m_periodNumber, name->m_periodLetter);
  if (period == 0) {
    reason = "the period of the file name is not known";
    return false;
  }
  ArchivePart part(MonthsPerArchive(period), name->m_year, name->m_part);
  ArchiveSpec named(instrument->m_id, period);
  // A part outside the year has no first month (checked before the month is
  // worked out, which a part of nine digits would overflow).
  const bool firstOk = part.m_part >= 1 && part.m_part <= part.partsPerYear() &&
                       named.setFirst(part.m_year, part.firstMonth());
  // The end is the first month of the following part, so the part is stepped on only after its own
  // first month was accepted.
  if (firstOk) part.next();
  if (!firstOk || !named.setEnd(part.m_year, part.firstMonth())) {
    reason = "the year or part of the file name is out of range";
    return false;
  }
  // The caller's spec is written only on success; a refusal leaves it as it was.
  spec = named;
  return true;
}

bool Npp_BarsRepository::importArchive(const std::filesystem::path& path, const ArchiveSpec* given,
                                       ArchiveImportError* error) {
  ArchiveImportError local;
  // Failures always have somewhere to go, so the code below need not test for a null error.
  ArchiveImportError& failure = error ? *error : local;
  failure = {};
  ArchiveSpec spec = given ? *given : ArchiveSpec();
  std::string reason;
  // A keyed spec from the caller takes precedence, and the file name is then not parsed.
  if (!spec.isKeyed() && !specFromName(path, spec, reason)) {
    failure = {ArchiveImportError::Refused, 0, reason};
    Log("Rates archive " + path.string() + " refused: " + reason);
    return false;
  }
  bool ok = false;
  const bool found = withPair(spec.m_instrument, spec.m_period, [&](Npp_BarsRepositoryPair& pair) {
    ok = pair.main().importArchive(path, spec, &failure);
  });
  // The work never ran, so ok is still false and the log line below reports this message.
  if (!found)
    failure = {ArchiveImportError::NoBarFile, 0,
               "the bar cache files of " + keyName(spec.m_instrument, spec.m_period) + " are unusable"};
  if (!ok) Log("Rates archive " + path.string() + " not imported: " + failure.m_message);
  return ok;
}

bool Npp_BarsRepository::markEmpty(const ArchiveSpec& spec) {
  bool ok = false;
  withPair(spec.m_instrument, spec.m_period, [&](Npp_BarsRepositoryPair& pair) { ok = pair.main().markEmpty(spec); });
  return ok;
}
