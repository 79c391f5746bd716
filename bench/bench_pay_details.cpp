// Reading the payment details with a rules file of 400 000 elements: the
// most rules a file may give ("count" capped), each named after a crowd of
// other elements, so a reader that looks every rule up among all the
// children pays count x elements. The goal: under one second per load, and
// a small multiple of the bare XML parse of the same file (the anchor).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/bench_anchor.h"
#include "foundation/xml/parser.h"
#include "shell/core/pay_details.h"

namespace {

namespace fs = std::filesystem;

constexpr int kElements = 400000;

struct RulesFile {
  fs::path path = fs::temp_directory_path() / ("corvant-bench-pay-details-" + std::to_string(::getpid()) + ".xml");
  RulesFile() {
    std::ofstream out(path, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<p ver=\"3\"><Rulez count=\""
        << PayDetails::kMaxRules << "\">";
    const int others = kElements - PayDetails::kMaxRules;
    for (int i = 0; i < others; ++i) out << "<Note>n</Note>";
    // The rules last, in falling order: every one is found late.
    for (int n = PayDetails::kMaxRules; n >= 1; --n) out << "<Rule" << n << ">rule " << n << "</Rule" << n << ">";
    out << "</Rulez></p>";
  }
  ~RulesFile() {
    std::error_code ec;
    fs::remove(path, ec);
  }
};

const RulesFile& File() {
  static const RulesFile file;
  return file;
}

void BM_PayDetailsLoad400kElements(benchmark::State& state) {
  const fs::path& path = File().path;
  const double anchor = bench::AnchorMicros([&] {
    XML_Parser::Parser parser;
    std::unique_ptr<XML_Parser::Tag> root(parser.ParseFile(path));
    benchmark::DoNotOptimize(root.get());
  });
  bench::LoopClock clock;
  for (auto _ : state) {
    PayDetails details;
    if (!details.load(path) || details.RuleCount() != PayDetails::kMaxRules) state.SkipWithError("not loaded");
    benchmark::DoNotOptimize(details.Rules().data());
  }
  const double ours = clock.MicrosPerIteration(state);
  state.counters["load_ms"] = ours / 1000.0;
  bench::ReportRatio(state, ours, anchor);
}
BENCHMARK(BM_PayDetailsLoad400kElements)->Unit(benchmark::kMillisecond);

}  // namespace
