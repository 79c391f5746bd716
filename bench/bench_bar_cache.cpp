// The bar cache: rates archive import in lines per second (a year of
// one-minute bars), and range reads of 100 000 bars from a file of a million
// (through the plan and block loads, then through the store's value
// interface as a drawer reads it).
#include <benchmark/benchmark.h>


#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#ifdef CORVANT_BENCH_ZLIB
#include <unzip.h>

#include <charconv>
#include <cstring>
#endif

#include "bench/bench_anchor.h"
#include "data/bar_cache_file.h"
#include "data/rates_archive.h"

namespace {

namespace fs = std::filesystem;

fs::path TempFolder() {
  static const fs::path folder = [] {
    fs::path p = fs::temp_directory_path() / ("corvant-bench-bars-" + std::to_string(::getpid()));
    fs::create_directories(p);
    std::atexit([] { fs::remove_all(fs::temp_directory_path() / ("corvant-bench-bars-" + std::to_string(::getpid()))); });
    return p;
  }();
  return folder;
}

constexpr int kYearLines = 366 * 24 * 60;  // 2008, every minute

// A year of one-minute bars, the largest archive the web folder serves.
const fs::path& YearArchive() {
  static const fs::path path = [] {
    const fs::path p = TempFolder() / "2008_1-EURUSD-1M.txt.zip";
    std::string text;
    text.reserve(static_cast<std::size_t>(kYearLines) * 48);
    std::mt19937 rng(3);
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    char line[96];
    for (int month = 1; month <= 12; ++month)
      for (int day = 1; day <= days[month - 1]; ++day)
        for (int minute = 0; minute < 1440; ++minute) {
          const double open = 1.4 + (rng() % 2000) / 100000.0;
          std::snprintf(line, sizeof line, "%d/%d/2008,%02d%02d,%.4f,%.4f,%.4f,%.4f,%d\r\n", month, day, minute / 60,
                        minute % 60, open, open + 0.0012, open - 0.0009, open + 0.0003, static_cast<int>(rng() % 300));
          text += line;
        }
    WriteRatesArchive(p, "2008_1-EURUSD-1M.txt", text);
    return p;
  }();
  return path;
}

ArchiveSpec YearSpec() {
  ArchiveSpec spec(5, 1);
  spec.setFirst(2008, 1);
  spec.setEnd(2009, 1);
  return spec;
}

// Reading and parsing the archive alone.
void BM_ReadArchive(benchmark::State& state) {
  const fs::path& archive = YearArchive();
  std::vector<Gpp_Bar> bars;
  for (auto _ : state) {
    if (!ReadRatesArchive(archive, bars)) state.SkipWithError("the archive did not read");
    benchmark::DoNotOptimize(bars.data());
  }
  state.SetItemsProcessed(state.iterations() * kYearLines);
  state.SetLabel("lines");
}
BENCHMARK(BM_ReadArchive)->Unit(benchmark::kMillisecond);

#ifdef CORVANT_BENCH_ZLIB
// The floor under the import: the member inflated and every line cut into
// its seven numbers, with no checks, no dates and no bars kept.
// One pass of it over the archive; false when the archive did not open.
bool InflateAndBareParse(const fs::path& archive, std::vector<char>& buffer, double& sum) {
  unzFile zip = unzOpen64(archive.c_str());
  if (!zip || unzGoToFirstFile(zip) != UNZ_OK || unzOpenCurrentFile(zip) != UNZ_OK) {
    if (zip) unzClose(zip);
    return false;
  }
  std::size_t carried = 0;
  for (;;) {
    const int n = unzReadCurrentFile(zip, buffer.data() + carried, static_cast<unsigned>(buffer.size() - carried));
    if (n <= 0) break;
    const char* p = buffer.data();
    const char* end = p + carried + static_cast<std::size_t>(n);
    while (const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)))) {
      int month = 0, day = 0, year = 0, hhmm = 0, volume = 0;
      double open = 0, high = 0, low = 0, close = 0;
      const char* q = std::from_chars(p, lf, month).ptr + 1;
      q = std::from_chars(q, lf, day).ptr + 1;
      q = std::from_chars(q, lf, year).ptr + 1;
      q = std::from_chars(q, lf, hhmm).ptr + 1;
      q = std::from_chars(q, lf, open).ptr + 1;
      q = std::from_chars(q, lf, high).ptr + 1;
      q = std::from_chars(q, lf, low).ptr + 1;
      q = std::from_chars(q, lf, close).ptr + 1;
      std::from_chars(q, lf, volume);
      sum += open + high + low + close + volume + month + day + year + hhmm;
      p = lf + 1;
    }
    carried = static_cast<std::size_t>(end - p);
    std::memmove(buffer.data(), p, carried);
  }
  unzCloseCurrentFile(zip);
  unzClose(zip);
  return true;
}

void BM_InflateAndBareParse(benchmark::State& state) {
  const fs::path& archive = YearArchive();
  std::vector<char> buffer(1 << 16);
  double sum = 0;
  for (auto _ : state) {
    if (!InflateAndBareParse(archive, buffer, sum)) {
      state.SkipWithError("the archive did not open");
      break;
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * kYearLines);
  state.SetLabel("lines");
}
BENCHMARK(BM_InflateAndBareParse)->Unit(benchmark::kMillisecond)->MinTime(2.0);
#endif

// The whole import into an empty main file: plan, read, one segment written.
// With zlib, the inflate and bare parse above is the yardstick of the same
// run: "speed_ratio" is its time over the import's.
void BM_ImportArchive(benchmark::State& state) {
  const fs::path& archive = YearArchive();
  const fs::path file = TempFolder() / "BARS_005_001.qvb";
  double anchor = 0;
#ifdef CORVANT_BENCH_ZLIB
  std::vector<char> buffer(1 << 16);
  double sum = 0;
  anchor = bench::AnchorMicros([&] { InflateAndBareParse(archive, buffer, sum); });
  benchmark::DoNotOptimize(sum);
#endif
  double importMicros = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(file);
    Npp_BarsRepositoryFile bars(file);
    state.ResumeTiming();
    const double start = bench::CpuMicros();
    if (!bars.importArchive(archive, YearSpec())) state.SkipWithError("the import failed");
    importMicros += bench::CpuMicros() - start;
  }
  if (anchor > 0 && state.iterations() > 0)
    bench::ReportSpeedRatio(state, importMicros / static_cast<double>(state.iterations()), anchor);
  state.SetItemsProcessed(state.iterations() * kYearLines);
  state.SetLabel("lines");
}
BENCHMARK(BM_ImportArchive)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A file of a million one-minute bars in 100 segments of 10 000.
const fs::path& MillionBarFile() {
  static const fs::path path = [] {
    const fs::path p = TempFolder() / "BARS_005_001.qva";
    fs::remove(p);
    Npp_BarsRepositoryFile file(p);
    std::vector<Gpp_Bar> bars(10000);
    for (int s = 0; s < 100; ++s) {
      const std::int32_t first = 1199145600 + s * 600000;
      for (int i = 0; i < 10000; ++i) {
        bars[static_cast<std::size_t>(i)].time = first + i * 60;
        bars[static_cast<std::size_t>(i)].open = bars[static_cast<std::size_t>(i)].close = 1.4 + i * 1e-6;
      }
      file.appendSegment(bars, first, first + 600000, 0);
    }
    return p;
  }();
  return path;
}

// 100 000 bars from a random place: plan the range, read its blocks.
void BM_RangeRead(benchmark::State& state) {
  Npp_BarsRepositoryFile file(MillionBarFile());
  std::mt19937 rng(5);
  std::int64_t bars = 0;
  for (auto _ : state) {
    const std::int32_t from = 1199145600 + static_cast<std::int32_t>(rng() % 900000) * 60;
    const auto store = file.planAndLoad(1, from, from + 100000 * 60, true);
    for (int i = 0; i < store->blockCount(); ++i) bars += store->block(i)->size();
    benchmark::DoNotOptimize(store.get());
  }
  state.SetItemsProcessed(bars);
  state.counters["bars_per_read"] = static_cast<double>(bars) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RangeRead)->Unit(benchmark::kMicrosecond);

// The same range numbered by rebuild and read bar by bar through the value
// interface, left to right, as a drawer does.
void BM_RangeReadThroughStore(benchmark::State& state) {
  Npp_BarsRepositoryFile file(MillionBarFile());
  auto store = file.planAndLoad(1, 1199145600 + 250000 * 60, 1199145600 + 350000 * 60, true);
  store->rebuild();
  const int n = store->count();
  for (auto _ : state) {
    double sum = 0;
    for (int i = 0; i < n; ++i) sum += store->close(i);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_RangeReadThroughStore)->Unit(benchmark::kMicrosecond);

}  // namespace
