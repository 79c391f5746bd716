// Writing and reading the node stream of a compiled script of about 10 000
// nodes (the target is under 5 ms each way).
#include <benchmark/benchmark.h>

#include <string>

#include "script/el_library_file.h"
#include "script/el_node_stream.h"
#include "script/el_parser.h"
#include "script/el_word_trie.h"

namespace {

using namespace script;

// 1 250 lines of 8 nodes each (assignment, references, operators, literal)
// and the script's variables.
std::unique_ptr<ELang_Script> Tree() {
  std::string text;
  for (int i = 0; i < 1250; ++i) text += "Value1 = Value2 + Value3 * 2 - Value4;\n";
  EL_GetFunctionNames().Clear();
  EL_VedeRedovavuParser parser("BENCH", text, EL_ModeIndicator);
  return parser.Parse();
}

std::string Write(const ELang_Script& root) { return EL_TreeBytes(root); }

void BM_WriteTree(benchmark::State& state) {
  auto root = Tree();
  for (auto _ : state) benchmark::DoNotOptimize(Write(*root));
  state.counters["bytes"] = static_cast<double>(Write(*root).size());
}
BENCHMARK(BM_WriteTree)->Unit(benchmark::kMillisecond);

void BM_ReadTree(benchmark::State& state) {
  const std::string bytes = Write(*Tree());
  for (auto _ : state) {
    EL_ByteReader reader(bytes);
    benchmark::DoNotOptimize(EL_ReadNodeStream(reader));
  }
}
BENCHMARK(BM_ReadTree)->Unit(benchmark::kMillisecond);

}  // namespace
