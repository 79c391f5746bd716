// Random appends, table appends, extensions, deletions and archive imports
// on a bar cache file, each checked against a plain in-memory model of the
// file (its segments in file order), and the file reopened from disk now and
// then. CORVANT_BARCACHE_FUZZ_OPS sets the number of operations (a longer
// run by hand), CORVANT_BARCACHE_FUZZ_SEED the seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <random>

#include "data/bar_cache_file.h"
#include "tests/data/bar_cache_support.h"

namespace {

constexpr std::int32_t kStep = 600;                     // bar times are whole 10 minutes
constexpr std::int32_t kDomain = 2 * 365 * 86400;       // 1970 and 1971
using F = Npp_BarsRepositoryFile;

// Deleted segments stay in the model's list with their bars, because deletion only sets a flag in
// the file and every later offset still counts their bytes.
struct Segment {
  std::int64_t offset;
  std::int32_t first, last;
  std::uint32_t flags;
  std::vector<Gpp_Bar> bars;
  bool live() const { return !(flags & F::kDeleted); }
};

// One block of a plan. A gap carries position 0 and no times; a stored block carries its segment's
// offset, so a comparison fails if the right range comes from the wrong segment.
struct Block {
  bool stored;
  std::int32_t from, to;
  std::int64_t position;
  std::vector<std::int32_t> times;
  bool operator==(const Block&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Block& b) {
  return out << (b.stored ? "stored[" : "gap[") << b.from << "," << b.to << ")@" << b.position << " x"
             << b.times.size();
}

// The fallback serves only an unset variable. Text without a leading number reads as 0.
long EnvNumber(const char* name, long fallback) {
  const char* value = std::getenv(name);
  return value ? std::strtol(value, nullptr, 10) : fallback;
}

class Model {
 public:
  std::vector<Segment> segments;

  // Where the next segment goes, derived from the last one even if it is deleted. With the 8-byte
  // file header, 16-byte segment headers and 48-byte bars, one segment of 3 bars at 8 gives 8 + 16
  // + 144 = 168.
  std::int64_t end() const {
    if (segments.empty()) return F::kHeaderSize;
    const Segment& s = segments.back();
    return s.offset + F::kSegmentHeaderSize + F::kBarSize * static_cast<std::int64_t>(s.bars.size());
  }
  // The pointers lead into the segments vector, so an append may invalidate them. Live segments do
  // not overlap, so ordering them by start orders them by end too.
  std::vector<const Segment*> live() const {
    std::vector<const Segment*> out;
    for (const auto& s : segments)
      if (s.live()) out.push_back(&s);
    std::sort(out.begin(), out.end(), [](auto a, auto b) { return a->first < b->first; });
    return out;
  }
  // The index's rule: overlapping live segments collide, touching ones not.
  bool collides(std::int32_t first, std::int32_t last, const Segment* except = nullptr) const {
    // 100-200 and 200-300 touch without colliding, 100-200 and 199-300 collide. The exception lets
    // a segment that grows be tested against the others without meeting itself.
    for (const auto& s : segments)
      if (s.live() && &s != except && !(last <= s.first || first >= s.last)) return true;
    return false;
  }
  const Segment* lastSegment() const { return !segments.empty() && segments.back().live() ? &segments.back() : nullptr; }
  void append(std::int32_t first, std::int32_t last, std::uint32_t flags, std::vector<Gpp_Bar> bars) {
    segments.push_back({end(), first, last, flags, std::move(bars)});
  }

  // Walks the live segments with a cursor c, the first time not yet covered; a "to" of 0 means no
  // upper end. With 100-200 and 300-400 live, plan(150, 350) gives stored 150-200, gap 200-300,
  // stored 300-350.
  std::vector<Block> plan(std::int32_t from, std::int32_t to, bool load) const {
    std::vector<Block> out;
    std::int32_t c = from;
    for (const Segment* n : live()) {
      if (!(c < n->last && (to == 0 || n->first < to))) continue;
      if (c < n->first) {
        out.push_back({false, c, n->first, 0, {}});
        c = n->first;
      }
      const std::int32_t e = to == 0 ? n->last : std::min(to, n->last);
      Block b{true, c, e, n->offset, {}};
      // Both ends are inclusive, so a bar on the common boundary of two touching segments appears
      // in both blocks.
      if (load)
        for (const auto& bar : n->bars)
          if (bar.time >= b.from && bar.time <= b.to) b.times.push_back(bar.time);
      out.push_back(b);
      // The segment's own end, not the clipped one: in the example c becomes 400, past 350, and no
      // gap follows.
      c = n->last;
    }
    // An open plan ends with a gap up to 0 whatever is stored, so an empty file planned from 0 to
    // 0 gives the single gap 0-0.
    if (to == 0 || c < to) out.push_back({false, c, to, 0, {}});
    return out;
  }
};

std::vector<Block> Planned(F& file, std::int32_t from, std::int32_t to, bool load) {
  std::vector<Block> out;
  const auto store = file.planAndLoad(1, from, to, load);
  for (int i = 0; i < store->blockCount(); ++i) {
    const Gpp_BarBlock& b = *store->block(i);
    Block block{b.hasData(), b.m_from, b.m_to, b.m_position, {}};
    for (const Gpp_Bar& bar : b) block.times.push_back(bar.time);
    out.push_back(block);
  }
  return out;
}

class Fuzz {
 public:
  // The model starts without segments, so the path must name a file that holds none yet.
  Fuzz(const std::filesystem::path& path, unsigned seed) : m_path(path), m_random(seed), m_file(path) {}

  // Out of 100 draws about 35 append an array, 10 append a table, 25 extend, 18 delete and 12
  // import. The operation number only ends up in the archive's text.
  void step(int op) {
    const int kind = pick(0, 99);
    if (kind < 35)
      append(false);
    else if (kind < 45)
      append(true);
    else if (kind < 70)
      extend();
    else if (kind < 88)
      remove();
    else
      import(op);
  }

  // The file agrees with the model: its segments, plans of random ranges
  // with their bars, and the segment that ends it.
  void check(F& file, const char* when) {
    SCOPED_TRACE(when);
    const auto segments = file.segments();
    // The file must list deleted segments as well, in file order, for the two lists to match index
    // by index.
    ASSERT_EQ(segments.size(), m_model.segments.size());
    for (std::size_t i = 0; i < segments.size(); ++i) {
      const Segment& s = m_model.segments[i];
      ASSERT_EQ(segments[i].offset, s.offset) << i;
      ASSERT_EQ(segments[i].header.first, s.first) << i;
      ASSERT_EQ(segments[i].header.last, s.last) << i;
      ASSERT_EQ(segments[i].header.flags, s.flags) << i;
      ASSERT_EQ(segments[i].header.count, static_cast<std::int32_t>(s.bars.size())) << i;
    }
    ASSERT_EQ(Planned(file, 0, 0, true), m_model.plan(0, 0, true));
    for (int k = 0; k < 3; ++k) {
      const std::int32_t from = time();
      // One range in four is open. The others span 1 to 26280 steps, a quarter of the domain, and
      // cannot yield 0 by accident because at least one step is added.
      const std::int32_t to = pick(0, 3) == 0 ? 0 : from + pick(1, kDomain / 4 / kStep) * kStep;
      ASSERT_EQ(Planned(file, from, to, true), m_model.plan(from, to, true)) << from << " " << to;
    }
    const Segment* last = m_model.lastSegment();
    ASSERT_EQ(file.lastSegment() != nullptr, last != nullptr);
    if (last) {
      ASSERT_EQ(file.lastSegment()->m_offset, last->offset);
      ASSERT_EQ(file.lastSegment()->m_last, last->last);
    }
  }

  void checkAll(bool reopen) {
    check(m_file, "the file in use");
    if (!reopen) return;
    // A second object on the same path has to build its index from the bytes on disk, so this
    // shows a difference that the index in memory would hide.
    F fresh(m_path);
    check(fresh, "the file reopened");
  }

 private:
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_random); }
  std::int32_t time() { return pick(0, kDomain / kStep) * kStep; }

  // Bars at whole steps of [first, last], some left out.
  std::vector<Gpp_Bar> barsOf(std::int32_t first, std::int32_t last) {
    std::vector<Gpp_Bar> bars;
    // 0 keeps every bar; otherwise each is dropped with a chance of 1 in skip + 1, so 1 drops
    // about half and 3 about a quarter. The result can be empty.
    const int skip = pick(0, 3);
    for (std::int32_t t = first; t <= last && bars.size() < 400; t += kStep)
      if (skip == 0 || pick(0, skip) != 0) bars.push_back(bartest::BarAt(t));
    return bars;
  }

  void append(bool table) {
    const std::int32_t first = time();
    const std::int32_t last = first + pick(1, 200) * kStep;
    std::vector<Gpp_Bar> bars = pick(0, 5) == 0 ? std::vector<Gpp_Bar>{} : barsOf(first, last);
    const std::uint32_t flags = table ? 0 : (pick(0, 1) ? F::kImported : 0);
    if (table) {
      // The reply reaches a little past the range on both sides.
      std::vector<Gpp_Bar> reply = barsOf(std::max(first - 3 * kStep, 0), last + 3 * kStep);
      std::vector<Gpp_Bar> kept;
      for (const auto& b : reply)
        if (b.time >= first && b.time <= last) kept.push_back(b);
      // Tested before the collision: with fewer than two bars in range the table is turned down
      // with false, even where the range overlaps a live segment.
      if (kept.size() <= 1) {
        EXPECT_FALSE(m_file.appendTable(bartest::Table(reply), first, last));
        return;
      }
      if (m_model.collides(first, last)) {
        EXPECT_THROW(m_file.appendTable(bartest::Table(reply), first, last), KRedBlackTree::EKeyCollision);
        return;
      }
      ASSERT_TRUE(m_file.appendTable(bartest::Table(reply), first, last));
      m_model.append(first, last, 0, kept);
      return;
    }
    // A refused append leaves the model alone, and the check after the step then proves that the
    // file did not change either.
    if (m_model.collides(first, last)) {
      EXPECT_THROW(m_file.appendSegment(bars, first, last, flags), KRedBlackTree::EKeyCollision);
      return;
    }
    ASSERT_TRUE(m_file.appendSegment(bars, first, last, flags));
    m_model.append(first, last, flags, bars);
  }

  void extend() {
    const Segment* tail = m_model.lastSegment();
    const std::int32_t start = tail ? tail->last : time();
    const std::int32_t last = start + pick(0, 100) * kStep;
    std::vector<Gpp_Bar> bars = barsOf(start, last);
    // An extension leaves out its first bar, so one at the start time must be there to be dropped;
    // otherwise a new bar would be lost.
    if (bars.empty() || bars.front().time != start) bars.insert(bars.begin(), bartest::BarAt(start));
    const bool table = pick(0, 1);
    const bool ok = table ? m_file.extendWithTable(bartest::Table(bars), start, last)
                          : m_file.extendWithArray(bars, start, last);
    // The grown segment is tested as a whole: 100-400 extended to 550 fails beside a live 500-600.
    // Without a live segment at the file's end the answer is also false, where an append would
    // throw on a collision.
    const bool expected = tail && !m_model.collides(tail->first, last, tail);
    ASSERT_EQ(ok, expected);
    if (!ok) return;
    Segment& s = m_model.segments.back();
    // Skips the repeated first bar. An extension of zero steps adds no bar and still succeeds.
    s.bars.insert(s.bars.end(), bars.begin() + 1, bars.end());
    s.last = last;
  }

  void remove() {
    const auto live = m_model.live();
    if (live.empty()) return;
    const Segment* victim = live[static_cast<std::size_t>(pick(0, static_cast<int>(live.size()) - 1))];
    const auto store = m_file.plan(victim->first, victim->last, 1);
    const Gpp_BarBlock* block = nullptr;
    for (int i = 0; i < store->blockCount(); ++i)
      if (store->block(i)->m_position == victim->offset) block = store->block(i);
    ASSERT_NE(block, nullptr);
    // Without a rebuild the index has to be built by hand before the file is used again; both ways
    // must lead to the same state.
    const bool rebuild = pick(0, 1);
    ASSERT_TRUE(m_file.deleteSegment(*block, rebuild));
    if (!rebuild) m_file.buildIndex();
    for (auto& s : m_model.segments)
      if (s.offset == victim->offset) s.flags |= F::kDeleted;
  }

  // An archive of a month or two of 1970-1971 with a few bars.
  void import(int op) {
    ArchiveSpec spec(1, 1);
    const int month = pick(0, 22);
    ASSERT_TRUE(spec.setFirst(1970 + month / 12, month % 12 + 1));
    // The end can be month 24, which the division and remainder below turn into January 1972.
    const int end = month + pick(1, 2);
    ASSERT_TRUE(spec.setEnd(1970 + end / 12, end % 12 + 1));
    std::string text;
    std::vector<Gpp_Bar> bars;
    // Steps of 10 minutes to almost 14 days; the first bar lies exactly on the start of the range.
    for (std::int32_t t = spec.fromTime(); t < spec.toTime(); t += kStep * pick(1, 2000)) {
      const std::time_t seconds = t;
      std::tm parts{};
      // Bar times are written as UTC; local time would shift them against the model's.
      gmtime_r(&seconds, &parts);
      char line[96];
      std::snprintf(line, sizeof line, "%d/%d/%d,%02d%02d,1.5,1.6,1.4,1.55,%d\n", parts.tm_mon + 1, parts.tm_mday,
                    parts.tm_year + 1900, parts.tm_hour, parts.tm_min, op);
      text += line;
      // The checks compare bar times and counts, not prices, so any value will do.
      Gpp_Bar bar = Gpp_Bar::fromValue(0);
      bar.time = t;
      bars.push_back(bar);
    }
    const auto archive = m_path.parent_path() / "archive.zip";
    ASSERT_TRUE(WriteRatesArchive(archive, "bars.txt", text));
    const auto planned = m_model.plan(spec.fromTime(), spec.toTime(), false);
    const bool complete = std::all_of(planned.begin(), planned.end(), [](const Block& b) { return b.stored; });
    ArchiveImportError error;
    ASSERT_TRUE(m_file.importArchive(archive, spec, &error)) << error.m_message;
    // A range already stored without gaps makes the import succeed and change nothing.
    if (complete) return;
    // Each segment touched by the range is deleted whole, including what lies outside: one from 31
    // January to 1 February goes when February is imported, and its January part becomes a gap.
    // The flags are set before the append, so the new segment overlaps no live one.
    for (const Block& b : planned)
      for (auto& s : m_model.segments)
        if (b.stored && s.offset == b.position) s.flags |= F::kDeleted;
    m_model.append(spec.fromTime(), spec.toTime(), F::kImported, bars);
  }

  std::filesystem::path m_path;
  std::mt19937 m_random;
  F m_file;
  Model m_model;
};

TEST(BarCacheModel, RandomOperationsMatchTheModelAndReadBackFromDisk) {
  const long ops = EnvNumber("CORVANT_BARCACHE_FUZZ_OPS", 300);
  const auto seed = static_cast<unsigned>(EnvNumber("CORVANT_BARCACHE_FUZZ_SEED", 20080415));
  testsupport::TempDir dir;
  Fuzz fuzz(dir.path() / "BARS_001_001.qva", seed);
  for (long op = 0; op < ops; ++op) {
    SCOPED_TRACE("operation " + std::to_string(op) + " of seed " + std::to_string(seed));
    fuzz.step(static_cast<int>(op));
    // A failed ASSERT returns only from its own function, so the loop has to stop by itself before
    // file and model drift further apart.
    if (::testing::Test::HasFatalFailure()) return;
    fuzz.checkAll(op % 25 == 24);
    if (::testing::Test::HasFatalFailure()) return;
  }
  // Covers the operations since the last reopening, which comes after every 25th.
  fuzz.checkAll(true);
}

}  // namespace
