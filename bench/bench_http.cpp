// The plain-http client over loopback: a chunked body cut into one-byte
// chunks (six bytes on the wire for each byte of body) against the same
// body sent whole with its length. The cost must follow the body's size:
// the time per body byte at 1 Mi and at 8 Mi one-byte chunks should be
// about the same ("s_per_byte"), and the chunked body a few times the
// whole one, as its wire is six times as long.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/http/http_get.h"
#include "tests/support/canned_http_server.h"

namespace {

void Fetch(benchmark::State& state, const testsupport::CannedHttpServer::Reply& reply) {
  const auto bodyBytes = static_cast<std::uint64_t>(state.range(0));
  testsupport::CannedHttpServer server({{"/body", reply}});
  platform::http::Request request;
  request.url = server.Url("/body");
  request.timeout = std::chrono::milliseconds(60000);
  for (auto _ : state) {
    std::uint64_t got = 0;
    const platform::http::Result result = platform::http::Get(request, [&got](std::string_view bytes) {
      got += bytes.size();
      return true;
    });
    if (!result.Complete() || got != bodyBytes) {
      state.SkipWithError(("the download failed: " + result.error).c_str());
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bodyBytes));
  // Seconds per body byte (shown with its SI prefix: "5n" is 5 ns).
  state.counters["s_per_byte"] = benchmark::Counter(static_cast<double>(state.iterations() * bodyBytes),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_OneByteChunks(benchmark::State& state) {
  Fetch(state, {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", false, "1\r\nx\r\n",
                static_cast<int>(state.range(0)), {}, "0\r\n\r\n"});
}

void BM_WholeBody(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  Fetch(state, {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(n) + "\r\n\r\n" + std::string(n, 'x')});
}

}  // namespace

BENCHMARK(BM_OneByteChunks)->Arg(1 << 20)->Arg(8 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WholeBody)->Arg(1 << 20)->Arg(8 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
