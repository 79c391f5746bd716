// Scanning and parsing a generated 5 000-line script, in tokens per second.
// Lua 5.4's luaL_loadbuffer over a Lua text with as many tokens is the
// yardstick, measured in the same run when Lua's headers are there.
#include <benchmark/benchmark.h>

#include <string>

#include "script/el_parser.h"
#include "script/el_scanner.h"
#include "script/el_word_trie.h"
#include "bench/bench_anchor.h"

#ifdef CORVANT_BENCH_LUA
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#endif

namespace {

constexpr int kLines = 5000;

// Four statement shapes and their Lua twins, token for token alike.
std::string ScriptText() {
  std::string text = "Inputs: Length(14); Vars: Sum(0), Up(false);\n";
  for (int i = 0; i < kLines; ++i) {
    switch (i % 4) {
      case 0: text += "Value1 = Value2 + Close[1] * 2 - Average(Close, Length);\n"; break;
      case 1: text += "Sum = Sum + (High - Low) / 2;\n"; break;
      case 2: text += "If Close > Open Then Up = true Else Up = false;\n"; break;
      default: text += "Value3 = MaxList(Value1, Sum, 10) * 0.5;\n"; break;
    }
  }
  return text;
}

std::string LuaText() {
  std::string text = "length = 14 sum = 0 up = false\n";
  for (int i = 0; i < kLines; ++i) {
    switch (i % 4) {
      case 0: text += "value1 = value2 + close[1] * 2 - average(close, length);\n"; break;
      case 1: text += "sum = sum + (high - low) / 2;\n"; break;
      case 2: text += "if close > open then up = true else up = false end\n"; break;
      default: text += "value3 = maxlist(value1, sum, 10) * 0.5;\n"; break;
    }
  }
  return text;
}

int CountTokens(const std::string& text) {
  auto scanner = script::EL_VedeRedovavuScanner::FromUtf8(text);
  script::EL_Token token;
  int count = 0;
  while (scanner.Next(token)) ++count;
  return count;
}

void BM_ScanScript(benchmark::State& state) {
  const std::string text = ScriptText();
  const int tokens = CountTokens(text);
  for (auto _ : state) benchmark::DoNotOptimize(CountTokens(text));
  state.counters["tokens/s"] = benchmark::Counter(tokens, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ScanScript)->Unit(benchmark::kMillisecond);

// With Lua, its loader over the twin text is the yardstick of the same run:
// "speed_ratio" is Lua's time over ours (the share of Lua's speed reached).
void BM_ParseScript(benchmark::State& state) {
  const std::string text = ScriptText();
  const int tokens = CountTokens(text);
  script::EL_GetFunctionNames().Replace({"AVERAGE"});
  double anchor = 0;
#ifdef CORVANT_BENCH_LUA
  {
    const std::string lua = LuaText();
    lua_State* L = luaL_newstate();
    anchor = bench::AnchorMicros([&] {
      if (luaL_loadbuffer(L, lua.data(), lua.size(), "bench") == LUA_OK) lua_pop(L, 1);
    });
    lua_close(L);
  }
#endif
  const bench::LoopClock clock;
  for (auto _ : state) {
    script::EL_VedeRedovavuParser parser("BENCH", text, script::EL_ModeIndicator);
    benchmark::DoNotOptimize(parser.Parse());
  }
  if (anchor > 0) bench::ReportSpeedRatio(state, clock.MicrosPerIteration(state), anchor);
  state.counters["tokens/s"] = benchmark::Counter(tokens, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ParseScript)->Unit(benchmark::kMillisecond);

#ifdef CORVANT_BENCH_LUA
void BM_LuaLoadBuffer(benchmark::State& state) {
  const std::string text = LuaText();
  // The script text's token count: the two texts are written token for token
  // alike, apart from the Lua "end" of each if.
  const int tokens = CountTokens(ScriptText());
  lua_State* L = luaL_newstate();
  for (auto _ : state) {
    if (luaL_loadbuffer(L, text.data(), text.size(), "bench") != LUA_OK) {
      state.SkipWithError(lua_tostring(L, -1));
      break;
    }
    lua_pop(L, 1);
  }
  lua_close(L);
  state.counters["tokens/s"] = benchmark::Counter(tokens, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LuaLoadBuffer)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
