// corvant-probe barcache and import: bar cache files and rates archives from
// the command line. Times are bar times (seconds); dumps add the date as the
// machine's local time.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/bars_repository.h"
#include "data/client_data.h"
#include "platform/paths/paths.h"
#include "platform/text/text.h"
#include "tools/corvant-probe/probe.h"

namespace {

// Works on bar cache files from the command line. Barcache runs one of four verbs (new, dump,
// plan, append) on a named file, while Import puts a rates archive into the program's own
// repository and prints the resulting main file with the same Dump. Plan and Append parse their
// numbers before they build the Npp_BarsRepositoryFile, so a mistyped argument ends the command
// with the file not yet opened. Barcache holds the outer handler for overlapping segments, and
// Append has a nearer one for its own write. Exit code 1 means the work itself failed, 2 a
// malformed bar, instrument list or archive spec.
std::string When(std::int32_t time) { return Gpp_TimeToDate(time).Format("%Y-%m-%d %H:%M:%S"); }

bool Number(const std::string& text, long long& value) {
  char* end = nullptr;
  value = std::strtoll(text.c_str(), &end, 10);
  // strtoll leaves end at the first character it cannot use, so "12x" is refused. Empty text needs
  // its own test, because there end already stands on the terminator and would pass for a complete
  // number.
  return !text.empty() && end && *end == 0;
}

bool Time(const std::string& text, std::int32_t& value) {
  long long v = 0;
  // Text too large for 64 bits comes back from strtoll as its largest or smallest value, so this
  // range test refuses it too and the cast below cannot lose digits: 2147483647 passes, 2147483648
  // does not.
  if (!Number(text, v) || v < INT32_MIN || v > INT32_MAX) {
    std::fprintf(stderr, "corvant-probe barcache: not a time in seconds: %s\n", text.c_str());
    return false;
  }
  value = static_cast<std::int32_t>(v);
  return true;
}

void PrintNotices(Npp_BarsRepositoryFile& file) {
  // Notices go to stderr so that stdout carries only the figures.
  for (const auto& n : file.takeNotices()) std::fprintf(stderr, "notice: %s\n", n.c_str());
}

void PrintBar(const Gpp_Bar& b) {
  // %g keeps six significant digits, so a price of 1.234567 shows as 1.23457.
  std::printf("  bar %d (%s) open=%s high=%s low=%s close=%s volume=%d\n", b.time, When(b.time).c_str(),
              platform::text::FormatC("%g", b.open).c_str(), platform::text::FormatC("%g", b.high).c_str(),
              platform::text::FormatC("%g", b.low).c_str(), platform::text::FormatC("%g", b.close).c_str(), b.volume);
}

void Dump(Npp_BarsRepositoryFile& file, bool bars) {
  const auto segments = file.segments();
  std::printf("file %s\n", file.path().c_str());
  std::printf("segments %zu\n", segments.size());
  for (const auto& s : segments) {
    const auto& h = s.header;
    // flags is a bit set, so one segment can carry both words. The offset after the @ is also what
    // segmentBars takes below to find the segment's bars.
    std::printf("segment @%lld first=%d (%s) last=%d (%s) count=%d flags=%u%s%s\n", static_cast<long long>(s.offset),
                h.first, When(h.first).c_str(), h.last, When(h.last).c_str(), h.count, h.flags,
                h.flags & Npp_BarsRepositoryFile::kDeleted ? " deleted" : "",
                h.flags & Npp_BarsRepositoryFile::kImported ? " imported" : "");
    if (bars)
      for (const Gpp_Bar& b : file.segmentBars(s.offset)) PrintBar(b);
  }
  if (const auto* last = file.lastSegment())
    std::printf("last segment @%lld\n", static_cast<long long>(last->m_offset));
  else
    std::printf("last segment none\n");
}

int Plan(const probe::Args& args) {
  const auto pos = probe::Positional(args);
  std::int32_t from = 0, to = 0;
  // The verb is pos[0], hence FILE at pos[1] and a count of exactly 4. The count is tested first,
  // so pos[2] and pos[3] exist when Time reads them.
  if (pos.size() != 4 || !Time(pos[2], from) || !Time(pos[3], to)) return probe::Usage("barcache");
  Npp_BarsRepositoryFile file(pos[1]);
  PrintNotices(file);
  const auto store = file.planAndLoad(1, from, to, probe::HasFlag(args, "--load"));
  for (int i = 0; i < store->blockCount(); ++i) {
    const Gpp_BarBlock& b = *store->block(i);
    // A block with data but without m_closesOpen is labelled imported. Ends are printed half-open:
    // [100, 200) and [200, 300) touch without sharing 200.
    if (b.hasData())
      std::printf("stored [%d, %d) @%lld bars=%d%s\n", b.m_from, b.m_to, static_cast<long long>(b.m_position),
                  b.size(), b.m_closesOpen ? "" : " imported");
    else
      std::printf("gap [%d, %d)\n", b.m_from, b.m_to);
    for (const Gpp_Bar& bar : b) PrintBar(bar);
  }
  return 0;
}

// A bar given as TIME,OPEN,HIGH,LOW,CLOSE,VOLUME.
bool ParseBar(const std::string& text, Gpp_Bar& bar) {
  // Starting with one empty field makes n commas give n + 1 fields, so a trailing comma leaves an
  // empty last field, which Number refuses as a volume.
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (c == ',')
      parts.emplace_back();
    else
      parts.back() += c;
  }
  long long time = 0, volume = 0;
  if (parts.size() != 6 || !Number(parts[0], time) || !Number(parts[5], volume)) return false;
  const auto open = platform::text::ParseDouble(parts[1]), high = platform::text::ParseDouble(parts[2]),
             low = platform::text::ParseDouble(parts[3]), close = platform::text::ParseDouble(parts[4]);
  // This asks whether a number was read, not whether it is nonzero, so a price of 0 passes. The
  // bar is filled in only after every field has parsed.
  if (!open || !high || !low || !close) return false;
  bar.time = static_cast<std::int32_t>(time);
  bar.open = *open;
  bar.high = *high;
  bar.low = *low;
  bar.close = *close;
  bar.volume = static_cast<std::int32_t>(volume);
  return true;
}

int Append(const probe::Args& args) {
  const auto pos = probe::Positional(args);
  std::int32_t first = 0, last = 0;
  // Bars are optional: with only FILE, FIRST and LAST, an empty array is handed on for the range.
  if (pos.size() < 4 || !Time(pos[2], first) || !Time(pos[3], last)) return probe::Usage("barcache");
  std::vector<Gpp_Bar> bars;
  for (std::size_t i = 4; i < pos.size(); ++i) {
    // Each bar is parsed straight into its new slot. One bad bar drops the whole command before
    // the file is opened, so no part of the list gets written.
    if (!ParseBar(pos[i], bars.emplace_back())) {
      std::fprintf(stderr, "corvant-probe barcache: not a bar TIME,OPEN,HIGH,LOW,CLOSE,VOLUME: %s\n", pos[i].c_str());
      return 2;
    }
  }
  // Built outside the try below, so a collision raised while opening would reach Barcache's
  // handler, which blames the stored segments and not the range given here.
  Npp_BarsRepositoryFile file(pos[1]);
  PrintNotices(file);
  bool ok = false;
  try {
    // --extend wins over --imported: when both are given, the imported flag is not used.
    if (probe::HasFlag(args, "--extend"))
      ok = file.extendWithArray(bars, first, last);
    else
      ok = file.appendSegment(bars, first, last,
                              probe::HasFlag(args, "--imported") ? Npp_BarsRepositoryFile::kImported : 0);
  } catch (const KRedBlackTree::EKeyCollision&) {
    std::fprintf(stderr, "KeyCollision: [%d, %d] overlaps a stored segment; nothing written\n", first, last);
    return 1;
  }
  if (!ok) {
    std::fprintf(stderr, "nothing written\n");
    return 1;
  }
  std::printf("written\n");
  return 0;
}

int Barcache(const probe::Args& args) {
  // Both args[0] and args[1] are read without further checks from here on.
  if (args.size() < 2) return probe::Usage("barcache");
  const std::string& what = args[0];
  try {
    if (what == "new") {
      Npp_BarsRepositoryFile file(args[1]);
      PrintNotices(file);
      std::error_code ec;
      // With an error_code, file_size reports a missing file through ec instead of throwing, which
      // is how a file that could not be created is noticed.
      const auto size = std::filesystem::file_size(args[1], ec);
      if (ec) {
        std::fprintf(stderr, "corvant-probe barcache: cannot create %s\n", args[1].c_str());
        return 1;
      }
      std::printf("%s: %lld bytes\n", args[1].c_str(), static_cast<long long>(size));
      return 0;
    }
    if (what == "dump") {
      Npp_BarsRepositoryFile file(args[1]);
      PrintNotices(file);
      Dump(file, probe::HasFlag(args, "--bars"));
      return 0;
    }
    if (what == "plan") return Plan(args);
    if (what == "append") return Append(args);
  } catch (const KRedBlackTree::EKeyCollision&) {
    std::fprintf(stderr, "KeyCollision: the file holds overlapping live segments\n");
    return 1;
  }
  return probe::Usage("barcache");
}

PROBE_COMMAND("barcache",
              "new FILE                          (an empty bar cache file, or the file checked)\n"
              "dump FILE [--bars]                (header, segments and the last segment; --bars: their bars)\n"
              "plan FILE FROM TO [--load]        (the blocks of [FROM, TO), TO 0 up to now; --load: their bars)\n"
              "append FILE FIRST LAST [--imported] [--extend] [TIME,OPEN,HIGH,LOW,CLOSE,VOLUME ...]\n"
              "                                  (a segment over [FIRST, LAST]; --extend: the last segment lengthened)",
              Barcache);

// "3=EUR/USD,5=GBP/USD" into the instrument list.
bool LoadInstruments(const std::string& list) {
  std::vector<Npp_Instrument> instruments;
  std::size_t at = 0;
  while (at < list.size()) {
    std::size_t comma = list.find(',', at);
    if (comma == std::string::npos) comma = list.size();
    const std::string item = list.substr(at, comma - at);
    const std::size_t eq = item.find('=');
    long long id = 0;
    // For "3=EUR/USD,5=GBP/USD" the first comma is at 9, giving id 3 and the name EUR/USD; at
    // becomes 10, the second item runs to the end at 19, and at = 20 stops the loop.
    if (eq == std::string::npos || !Number(item.substr(0, eq), id)) return false;
    Npp_Instrument i(static_cast<std::int32_t>(id));
    i.m_currency = item.substr(eq + 1);
    instruments.push_back(i);
    at = comma + 1;
  }
  // The client's list is replaced only once every item has parsed, so a bad item leaves it as it
  // was.
  ClientData::instance().Instruments().Replace(std::move(instruments));
  return true;
}

bool ParseSpec(const std::string& text, ArchiveSpec& spec) {
  long long v[6] = {};
  std::size_t at = 0;
  for (int i = 0; i < 6; ++i) {
    std::size_t comma = text.find(',', at);
    // Fields 0 to 4 must be followed by a comma and field 5 must not. Five numbers fail at i = 4
    // for want of a comma, seven fail at i = 5 because one is still found.
    if ((comma == std::string::npos) != (i == 5)) return false;
    if (comma == std::string::npos) comma = text.size();
    if (!Number(text.substr(at, comma - at), v[i])) return false;
    at = comma + 1;
  }
  spec = ArchiveSpec(static_cast<std::int32_t>(v[0]), static_cast<std::int32_t>(v[1]));
  return spec.setFirst(static_cast<int>(v[2]), static_cast<int>(v[3])) &&
         spec.setEnd(static_cast<int>(v[4]), static_cast<int>(v[5]));
}

int Import(const probe::Args& args) {
  const auto pos = probe::Positional(args, {"--instruments", "--spec"});
  if (pos.size() != 1) return probe::Usage("import");
  const std::string instruments = probe::Option(args, "--instruments");
  if (!instruments.empty()) {
    if (!LoadInstruments(instruments)) {
      std::fprintf(stderr, "corvant-probe import: instruments are ID=NAME,...\n");
      return 2;
    }
  } else {
    // An empty --instruments value also ends up here, with the list from the cache folder.
    ClientData::instance().Instruments().LoadXml(platform::paths::CacheFolder() / "ii.xml");
  }
  ArchiveSpec spec;
  const std::string specText = probe::Option(args, "--spec");
  if (!specText.empty() && !ParseSpec(specText, spec)) {
    std::fprintf(stderr, "corvant-probe import: --spec INSTRUMENT,PERIOD,YEAR,MONTH,ENDYEAR,ENDMONTH\n");
    return 2;
  }
  ArchiveImportError error;
  // A null spec leaves the importer to work without one from the command line; error is read only
  // when the import fails.
  const bool ok = BARS_REPOSITORY.importArchive(pos[0], specText.empty() ? nullptr : &spec, &error);
  if (!ok) {
    std::printf("not imported: %s\n", error.m_message.c_str());
    if (error.m_line) std::printf("line %d\n", error.m_line);
    return 1;
  }
  std::string reason;
  // Without --spec the local spec is still at its defaults, so it is derived from the archive's
  // name here; getFile and the printed range below depend on it.
  if (specText.empty()) Npp_BarsRepository::specFromName(pos[0], spec, reason);
  Npp_BarsRepositoryPair* pair = BARS_REPOSITORY.getFile(spec.m_instrument, spec.m_period);
  std::printf("imported %s as %s [%d/%d, %d/%d)\n", pos[0].c_str(),
              Npp_BarsRepository::keyName(spec.m_instrument, spec.m_period).c_str(), spec.m_firstYear,
              spec.m_firstMonth, spec.m_endYear, spec.m_endMonth);
  if (pair) Dump(pair->main(), false);
  return 0;
}

PROBE_COMMAND("import",
              "ARCHIVE [--instruments ID=NAME,...] [--spec INSTRUMENT,PERIOD,YEAR,MONTH,ENDYEAR,ENDMONTH]\n"
              "                                  (a rates archive into the main bar file of the program's DB folder;\n"
              "                                   the instruments default to CACHE/ii.xml, the archive spec to the file name)",
              Import);

}  // namespace
