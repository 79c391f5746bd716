// Throughput of the XML reader and writer on a table cache of about 10 MB
// (records of numbers, Cyrillic texts and dates, as the table caches hold),
// beside pugixml parsing the same file.
//
// The heap is left as the program leaves it: the page faults of a parse are
// part of its cost.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "bench/bench_anchor.h"
#include "foundation/xml/parser.h"
#include "foundation/xml/writer.h"
#include "platform/text/text.h"

#ifdef CORVANT_BENCH_PUGIXML
#include <pugixml.hpp>
#endif

namespace {

namespace fs = std::filesystem;

// A folder of this run's files, removed at exit.
struct BenchFolder {
  fs::path path = fs::temp_directory_path() / ("corvant-bench-xml-" + std::to_string(::getpid()));
  BenchFolder() { fs::create_directories(path); }
  ~BenchFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

const fs::path& Folder() {
  static const BenchFolder folder;
  return folder.path;
}

// The records of a table cache, the way the cache writer writes them.
void WriteTable(XML_Parser::Writer& w, int records) {
  w.BeginElement("TABLE");
  w.WriteLastIntAttribute("records", records);
  for (int i = 0; i < records; ++i) {
    w.BeginElement("RECORD");
    w.WriteLastIntAttribute("n", i);
    w.WriteIntElement("TICKET", 100000 + i);
    w.WriteIntElement("INSTRUMENT", i % 40);
    w.WriteTextElement("ACCOUNT", "Счёт клиента " + std::to_string(i % 1000));
    w.WriteDoubleElement("PRICE", 1.2 + i * 0.00001);
    w.WriteDoubleElement("AMOUNT", 10000.0 * (i % 7 + 1));
    w.WriteTextElement("REASON", i % 10 ? "Открытие позиции по рынку" : "Stop & limit <auto>");
    w.WriteDateAttributes("TIME", OleDateTime(2009, 1 + i % 12, 1 + i % 28, i % 24, i % 60, i % 60));
    w.CloseElement("RECORD");
  }
  w.CloseElement("TABLE");
}

constexpr int kRecords = 36000;  // about 10 MB

const fs::path& TableFile() {
  static const fs::path path = [] {
    const auto p = Folder() / "table.xml";
    XML_Parser::Writer w;
    w.Open(p);
    WriteTable(w, kRecords);
    w.Close();
    return p;
  }();
  return path;
}

std::int64_t FileSize() { return static_cast<std::int64_t>(fs::file_size(TableFile())); }

// With pugixml, its parse of the same file is the yardstick of the same run
// (counter "ratio": our time over pugixml's).
void BM_ParseFile(benchmark::State& state) {
  double anchor = 0;
#ifdef CORVANT_BENCH_PUGIXML
  anchor = bench::AnchorMicros([] {
    pugi::xml_document doc;
    benchmark::DoNotOptimize(doc.load_file(TableFile().c_str()));
  });
#endif
  const bench::LoopClock clock;
  for (auto _ : state) {
    std::unique_ptr<XML_Parser::Tag> root(XML_Parser::Parser().ParseFile(TableFile()));
    if (!root || root->GetChildCount() != kRecords) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(root.get());
  }
  if (anchor > 0) bench::ReportRatio(state, clock.MicrosPerIteration(state), anchor);
  state.SetBytesProcessed(state.iterations() * FileSize());
}
BENCHMARK(BM_ParseFile)->Unit(benchmark::kMillisecond);

// The parse alone, from a UTF-8 text in memory.
void BM_ParseString(benchmark::State& state) {
  std::ifstream in(TableFile(), std::ios::binary);
  const std::string text = platform::text::FromCp1251(std::string(std::istreambuf_iterator<char>(in), {}));
  for (auto _ : state) {
    std::string copy = text;
    std::unique_ptr<XML_Parser::Tag> root(XML_Parser::Parser().ParseString(std::move(copy)));
    benchmark::DoNotOptimize(root.get());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ParseString)->Unit(benchmark::kMillisecond);

#ifdef CORVANT_BENCH_PUGIXML
void BM_PugixmlParseFile(benchmark::State& state) {
  for (auto _ : state) {
    pugi::xml_document doc;
    if (!doc.load_file(TableFile().c_str())) state.SkipWithError("pugixml failed");
    benchmark::DoNotOptimize(doc.first_child());
  }
  state.SetBytesProcessed(state.iterations() * FileSize());
}
BENCHMARK(BM_PugixmlParseFile)->Unit(benchmark::kMillisecond);
#endif

// Writing the records through the writer, as the table cache does.
void BM_WriteTable(benchmark::State& state) {
  const auto out = Folder() / "written.xml";
  for (auto _ : state) {
    XML_Parser::Writer w;
    w.Open(out);
    WriteTable(w, kRecords);
    w.Close();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(out)));
}
BENCHMARK(BM_WriteTable)->Unit(benchmark::kMillisecond);

// Writing a parsed tree back (settings and downloaded documents).
void BM_WriteTree(benchmark::State& state) {
  std::unique_ptr<XML_Parser::Tag> root(XML_Parser::Parser().ParseFile(TableFile()));
  const auto out = Folder() / "tree.xml";
  for (auto _ : state) {
    XML_Parser::Writer w;
    w.Open(out);
    root->Write(w);
    w.Close();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(out)));
}
BENCHMARK(BM_WriteTree)->Unit(benchmark::kMillisecond);

}  // namespace
