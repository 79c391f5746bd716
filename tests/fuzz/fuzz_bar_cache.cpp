// Fuzz target of the bar cache's readers of outside input: bar lines and
// archive names, bar cache files as found on disk, and rates archives.
//
// Input: the first byte chooses the entry (modulo 3): 0 the rest is a bar
// line and, after "/", an archive file name; 1 the rest follows the header
// of a bar cache file; 2 the rest is a rates archive file, and then the text
// of a zip member.
//
// Beyond "no crash, no read out of bounds" it checks that reading a cache
// file (index, plan, load, dump) never changes it and reads the same twice,
// that every loaded block holds only bars of its range, and that an archive
// gives no more bars than it has lines, nor, read within an archive's
// bounds, more than its range has periods.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "data/bar_cache_file.h"
#include "data/rates_archive.h"
#include "foundation/log.h"

namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz_bar_cache: property violated: %s\n", what);
  std::abort();
}

const std::filesystem::path& Scratch() {
  static const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("fuzz_bar_cache_" + std::to_string(::getpid()));
  return path;
}

void WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Lines(std::string_view text) {
  Gpp_Bar bar;
  Gpp_LocalTimeCache times;
  ParseRatesLine(text, bar, times);
  ParseArchiveName("/" + std::string(text));
}

std::vector<Npp_BarsRepositoryFile::SegmentInfo> Segments(const std::filesystem::path& path, bool& collided) {
  collided = false;
  try {
    Npp_BarsRepositoryFile file(path);
    const auto store = file.planAndLoad(1, INT32_MIN, 0, true);
    for (int i = 0; i < store->blockCount(); ++i) {
      const Gpp_BarBlock& b = *store->block(i);
      for (const Gpp_Bar& bar : b) Check(bar.time >= b.m_from && (b.m_to == 0 || bar.time <= b.m_to), "bar in range");
    }
    return file.segments();
  } catch (const KRedBlackTree::EKeyCollision&) {
    collided = true;
    return {};
  }
}

void CacheFile(std::string_view rest) {
  const auto path = Scratch().string() + ".qva";
  const std::string bytes = std::string("qvsk\x01\x00\x00\x00", 8) + std::string(rest);
  WriteBytes(path, bytes);
  bool collided = false;
  const auto first = Segments(path, collided);
  Check(ReadBytes(path) == bytes, "a read never changes the file");
  bool again = false;
  const auto second = Segments(path, again);
  Check(collided == again, "collision again");
  Check(first.size() == second.size(), "segments again");
  std::filesystem::remove(path);
}

void Archive(std::string_view rest) {
  const auto path = Scratch().string() + ".zip";
  WriteBytes(path, rest);
  std::vector<Gpp_Bar> bars;
  ReadRatesArchive(path, bars);
  if (WriteRatesArchive(path, "bars.txt", rest) && ReadRatesArchive(path, bars)) {
    std::size_t lines = 1;
    for (char c : rest) lines += c == '\n';
    Check(bars.size() <= lines, "bars within lines");
    // Read as the import reads it: never more bars than the range has
    // periods, all inside it and in ascending time.
    ArchiveSpec spec(1, 60);
    spec.setFirst(2008, 1);
    spec.setEnd(2008, 4);
    const ArchiveBounds bounds = ArchiveBounds::of(spec);
    if (ReadRatesArchive(path, bars, nullptr, &bounds)) {
      Check(bars.size() <= bounds.m_maxBars, "bars within the range's periods");
      for (std::size_t i = 0; i < bars.size(); ++i)
        Check(bars[i].time >= bounds.m_from && bars[i].time < bounds.m_to && (i == 0 || bars[i - 1].time < bars[i].time),
              "bars inside the range, ascending");
    }
  }
  std::filesystem::remove(path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    SetLogPath("/dev/null");
    return true;
  }();
  (void)quiet;
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: Lines(rest); break;
    case 1: CacheFile(rest); break;
    default: Archive(rest); break;
  }
  return 0;
}
