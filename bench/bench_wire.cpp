// Throughput of the wire codec: Huffman compression and expansion and the
// scrambling of a 1 MB payload, and the whole receive path (frames cut from
// the stream, expanded, turned into rates responses) in ticks per second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#ifdef CORVANT_BENCH_ZLIB
#include <zlib.h>
#endif

#include "bench/bench_anchor.h"
#include "protocol/frame_codec.h"
#include "protocol/huffman_codec.h"
#include "protocol/response_commands.h"
#include "protocol/response_factory.h"

namespace {

constexpr std::size_t kMegabyte = 1 << 20;

// A table reply as the server sends it: records of small integers, prices,
// dates and short texts, one after another.
std::vector<std::uint8_t> TableReply(std::size_t bytes) {
  std::mt19937 rng(2024);
  const char* accounts[] = {"D-100234", "R-778812", "D-100871", "R-500017"};
  const char* reasons[] = {"", "Stop", "Limit", "Margin call", "Manual"};
  CIOBufferHolder buffer(new CIOBuffer);
  while (buffer->GetUsed() < bytes) {
    buffer->AddData(static_cast<std::int32_t>(100000 + rng() % 50000));    // id
    buffer->AddData(1.1 + (rng() % 5000) / 10000.0);                       // rate
    buffer->AddData(static_cast<std::int32_t>(rng() % 4));                 // status
    buffer->AddData(45000.0 + (rng() % 100000) / 1000.0);                  // time
    buffer->AddString(accounts[rng() % 4]);
    buffer->AddData(static_cast<std::int32_t>(rng() % 30));                // instrument
    buffer->AddData(static_cast<std::int32_t>((rng() % 10 + 1) * 10));     // lots
    buffer->AddString(reasons[rng() % 5]);
  }
  return std::vector<std::uint8_t>(buffer->GetBuffer(), buffer->GetBuffer() + bytes);
}

void BM_Compress(benchmark::State& state) {
  const auto data = TableReply(kMegabyte);
  std::vector<std::uint8_t> out;
  for (auto _ : state) {
    HuffmanCodec::Compress(data.data(), data.size(), out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
  state.counters["ratio"] = static_cast<double>(out.size()) / static_cast<double>(data.size());
}
BENCHMARK(BM_Compress)->Unit(benchmark::kMicrosecond);

void BM_Decompress(benchmark::State& state) {
  const auto data = TableReply(kMegabyte);
  std::vector<std::uint8_t> packed;
  HuffmanCodec::Compress(data.data(), data.size(), packed);
  std::vector<std::uint8_t> out(data.size());
  for (auto _ : state) {
    HuffmanDecoder decoder;
    decoder.Init(packed.data(), packed.size());
    decoder.Decode(out.data());
    benchmark::DoNotOptimize(out.data());
  }
  if (out != data) state.SkipWithError("round trip differs");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_Decompress)->Unit(benchmark::kMicrosecond);

#ifdef CORVANT_BENCH_ZLIB
// The yardstick: zlib's inflate expanding the same payload.
void BM_ZlibInflate(benchmark::State& state) {
  const auto data = TableReply(kMegabyte);
  uLongf packedSize = compressBound(static_cast<uLong>(data.size()));
  std::vector<std::uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, data.data(), static_cast<uLong>(data.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
    state.SkipWithError("zlib failed");
  packed.resize(packedSize);
  std::vector<std::uint8_t> out(data.size());
  z_stream stream{};
  inflateInit(&stream);
  for (auto _ : state) {
    inflateReset(&stream);
    stream.next_in = packed.data();
    stream.avail_in = static_cast<uInt>(packed.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    if (inflate(&stream, Z_FINISH) != Z_STREAM_END) state.SkipWithError("inflate failed");
    benchmark::DoNotOptimize(out.data());
  }
  inflateEnd(&stream);
  if (out != data) state.SkipWithError("round trip differs");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
  state.counters["ratio"] = static_cast<double>(packed.size()) / static_cast<double>(data.size());
}
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMicrosecond);
#endif

void BM_Unscramble(benchmark::State& state) {
  auto data = TableReply(kMegabyte);
  for (auto _ : state) {
    FrameCodec::Unscramble(data.data(), static_cast<std::uint32_t>(data.size()));
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_Unscramble)->Unit(benchmark::kMicrosecond);

void BM_Memcpy(benchmark::State& state) {  // the memory speed to compare with
  const auto data = TableReply(kMegabyte);
  std::vector<std::uint8_t> out(data.size());
  for (auto _ : state) {
    std::memcpy(out.data(), data.data(), data.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond);

// A stream of rates frames, `ticks` per frame, as the trading connection
// receives it.
std::vector<std::uint8_t> RatesStream(int frames, int ticks) {
  std::vector<std::uint8_t> stream;
  std::mt19937 rng(7);
  FrameCodec codec;
  for (int f = 0; f < frames; ++f) {
    CCommand<ctResponse, cmdRates> rates;
    rates.SetRequestId(kRatesStreamId);
    for (int t = 0; t < ticks; ++t)
      rates.ShortTicks().push_back({static_cast<std::uint8_t>(1 + rng() % 30), 45000.0 + f / 86400.0,
                                    static_cast<std::uint16_t>(12000 + rng() % 500), 3});
    CIOBufferHolder frame(codec.Encode(rates.Serialize()));
    stream.insert(stream.end(), frame->GetBuffer(), frame->GetBuffer() + frame->GetUsed());
  }
  return stream;
}

// A payload framed as scrambled (mode 1) whatever its size, as the codec's
// own passes over the bytes weigh most then.
std::vector<std::uint8_t> ScrambledFrame(std::vector<std::uint8_t> payload) {
  FrameCodec::Scramble(payload.data(), static_cast<std::uint32_t>(payload.size()));
  const std::uint32_t marker = 0xABCDEF00u, length = static_cast<std::uint32_t>(payload.size());
  std::vector<std::uint8_t> frame(9);
  std::memcpy(frame.data(), &marker, 4);
  frame[4] = 1;
  std::memcpy(frame.data() + 5, &length, 4);
  frame.insert(frame.end(), payload.begin(), payload.end());
  return frame;
}

void BM_DecodeRates(benchmark::State& state) {
  const int ticksPerFrame = static_cast<int>(state.range(0));
  const int frames = 200;
  const auto stream = RatesStream(frames, ticksPerFrame);
  std::int64_t ticks = 0;
  for (auto _ : state) {
    CIOBufferHolder accumulator(new CIOBuffer);
    // Received in pieces of 1024 bytes, as the trading connection reads.
    FrameCodec codec;
    for (std::size_t at = 0; at < stream.size(); at += 1024) {
      accumulator->AddData(stream.data() + at, static_cast<std::uint32_t>(std::min<std::size_t>(1024, stream.size() - at)));
      while (CIOBuffer* payload = codec.Decode(accumulator.get())) {
        CCommand<>* command = ResponseFactory(payload);
        payload->Release();
        ticks += static_cast<std::int64_t>(static_cast<RatesCommand*>(command)->TickCount());
        delete command;
      }
    }
  }
  state.SetItemsProcessed(ticks);
  state.counters["frame_bytes"] = static_cast<double>(stream.size()) / frames;
}
BENCHMARK(BM_DecodeRates)->Arg(5)->Arg(40)->Unit(benchmark::kMicrosecond);

// One large table reply received in pieces of 10240 bytes, as the data
// connection reads it: compressed (arg 1, as the server sends a table) or
// only scrambled (arg 0, where the codec's own passes over the bytes weigh
// most). Each piece looks at the unfinished frame again.
void BM_DecodeLargeFrame(benchmark::State& state) {
  const bool compressed = state.range(0) != 0;
  const auto table = TableReply(kMegabyte);
  std::vector<std::uint8_t> stream;
  if (compressed) {
    FrameCodec codec;
    CIOBufferHolder payload(new CIOBuffer);
    payload->AddData(table.data(), static_cast<std::uint32_t>(table.size()));
    CIOBufferHolder frame(codec.Encode(payload.release()));
    stream.assign(frame->GetBuffer(), frame->GetBuffer() + frame->GetUsed());
  } else {
    stream = ScrambledFrame(table);
  }
  for (auto _ : state) {
    CIOBufferHolder accumulator(new CIOBuffer);
    FrameCodec codec;
    std::size_t got = 0;
    for (std::size_t at = 0; at < stream.size(); at += 10240) {
      accumulator->AddData(stream.data() + at,
                           static_cast<std::uint32_t>(std::min<std::size_t>(10240, stream.size() - at)));
      while (CIOBuffer* payload = codec.Decode(accumulator.get())) {
        got += payload->GetUsed();
        payload->Release();
      }
    }
    if (got != table.size()) state.SkipWithError("the frame did not come out whole");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * table.size()));
}
BENCHMARK(BM_DecodeLargeFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// One read of the socket (256 KiB at most) decoded whole: a few thousand
// small scrambled frames, or a few large ones, of about the same bytes. The
// cost of a read grows with its bytes alone, so both come out alike per
// byte: taking a frame off the received bytes costs that frame, never the
// bytes behind it.
void BM_DecodeOneRead(benchmark::State& state) {
  const int frames = static_cast<int>(state.range(0));
  const auto payloadBytes = static_cast<std::uint32_t>(state.range(1));
  std::vector<std::uint8_t> read;
  const auto table = TableReply(payloadBytes);
  std::vector<std::uint8_t> scrambled(table.begin(), table.begin() + payloadBytes);
  FrameCodec::Scramble(scrambled.data(), payloadBytes);
  for (int f = 0; f < frames; ++f) {
    const std::uint32_t marker = 0xABCDEF00u;
    const std::size_t at = read.size();
    read.resize(at + 9);
    std::memcpy(read.data() + at, &marker, 4);
    read[at + 4] = 1;  // scrambled, as the server sends replies too small to compress
    std::memcpy(read.data() + at + 5, &payloadBytes, 4);
    read.insert(read.end(), scrambled.begin(), scrambled.end());
  }
  for (auto _ : state) {
    CIOBufferHolder accumulator(new CIOBuffer);
    FrameCodec codec;
    accumulator->AddData(read.data(), static_cast<std::uint32_t>(read.size()));
    int got = 0;
    while (CIOBuffer* payload = codec.Decode(accumulator.get())) {
      ++got;
      payload->Release();
    }
    if (got != frames) state.SkipWithError("frames went missing");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * read.size()));
  state.counters["frames"] = frames;
  state.counters["read_bytes"] = static_cast<double>(read.size());
}
// The decoder against a yardstick that knows where every frame ends: the
// same payloads copied out and unscrambled (and, for rates, read into their
// commands) from bounds given in advance, with no search and no judging of
// where a frame ends. Arg 0: the rates stream in the trading connection's
// 1024-byte reads, where what the decoder adds is finding and judging the
// frames' bounds. Arg 1: a 1 MB scrambled frame in the data connection's
// 10240-byte reads, where the received bytes are also gathered into the
// accumulator as they come (its growth; the frame, most of what came, then
// leaves with the accumulator's block rather than as a copy).
void BM_DecodeVsKnownBounds(benchmark::State& state) {
  const bool large = state.range(0) == 1;
  std::vector<std::uint8_t> stream;
  if (large) {
    stream = ScrambledFrame(TableReply(kMegabyte));
  } else {
    stream = RatesStream(200, 5);
  }
  const std::size_t piece = large ? 10240 : 1024;
  // Where each frame lies, found once for the yardstick.
  std::vector<std::pair<std::size_t, std::uint32_t>> bounds;
  for (std::size_t at = 0; at < stream.size();) {
    std::uint32_t length;
    std::memcpy(&length, stream.data() + at + 5, 4);
    bounds.emplace_back(at, length);
    at += 9 + length;
  }
  const auto consume = [&](CIOBuffer* payload) {
    if (!large) delete ResponseFactory(payload);
    payload->Release();
  };
  const double anchor = bench::AnchorMicros([&] {
    FrameCodec codec;
    for (const auto& [at, length] : bounds) {
      CIOBufferHolder frame(new CIOBuffer);
      frame->AddData(stream.data() + at + 9, length);
      consume(codec.DecodePayload(frame.release(), 1));
    }
  });
  bench::LoopClock clock;
  for (auto _ : state) {
    CIOBufferHolder accumulator(new CIOBuffer);
    FrameCodec codec;
    std::size_t got = 0;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
      accumulator->AddData(stream.data() + at, static_cast<std::uint32_t>(std::min(piece, stream.size() - at)));
      while (CIOBuffer* payload = codec.Decode(accumulator.get())) {
        ++got;
        consume(payload);
      }
    }
    if (got != bounds.size()) state.SkipWithError("frames went missing");
  }
  bench::ReportRatio(state, clock.MicrosPerIteration(state), anchor);
}
BENCHMARK(BM_DecodeVsKnownBounds)->ArgName("large")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A frame held for want of evidence, arriving in small reads: a frame cut
// after its first 40 payload bytes, its announced 256 KiB holding empty
// frames and then the stall probe's answer (a hostile line plants as many
// starts as it likes). Args: the bytes of each read, the empty frames. The
// yardstick is
// the same bytes decoded from one read: judging a held frame costs what its
// bytes cost, not a search of everything that came at every read.
void BM_HeldFrameInReads(benchmark::State& state) {
  const std::size_t piece = static_cast<std::size_t>(state.range(0));
  const std::size_t empties = static_cast<std::size_t>(state.range(1));
  const std::uint32_t probe = 0x9ABCDEF1u;
  const std::uint32_t marker = 0xABCDEF00u;
  const auto header = [&](std::vector<std::uint8_t>& out, std::uint32_t length) {
    const std::size_t at = out.size();
    out.resize(at + 9);
    std::memcpy(out.data() + at, &marker, 4);
    out[at + 4] = 1;
    std::memcpy(out.data() + at + 5, &length, 4);
  };
  std::vector<std::uint8_t> stream;
  header(stream, 256u << 10);
  stream.resize(stream.size() + 40, 0x11);  // the cut frame's first bytes
  for (std::size_t i = 0; i < empties; ++i) header(stream, 0);
  std::vector<std::uint8_t> answer(20, 0);
  const std::uint32_t getRate = 15;
  std::memcpy(answer.data(), &getRate, 4);
  std::memcpy(answer.data() + 4, &probe, 4);
  FrameCodec::Scramble(answer.data(), 20);
  header(stream, 20);
  stream.insert(stream.end(), answer.begin(), answer.end());
  const auto decode = [&](std::size_t readBytes) {
    CIOBufferHolder accumulator(new CIOBuffer);
    FrameCodec codec;
    codec.ExpectProbe(probe);
    std::size_t got = 0;
    for (std::size_t at = 0; at < stream.size(); at += readBytes) {
      accumulator->AddData(stream.data() + at, static_cast<std::uint32_t>(std::min(readBytes, stream.size() - at)));
      while (CIOBuffer* payload = codec.Decode(accumulator.get())) {
        ++got;
        payload->Release();
      }
    }
    return got;
  };
  const double anchor = bench::AnchorMicros([&] { decode(stream.size()); });
  bench::LoopClock clock;
  for (auto _ : state)
    if (decode(piece) != empties + 1) state.SkipWithError("frames went missing");
  bench::ReportRatio(state, clock.MicrosPerIteration(state), anchor);
  state.counters["stream_bytes"] = static_cast<double>(stream.size());
}
BENCHMARK(BM_HeldFrameInReads)
    ->ArgNames({"read", "empties"})
    ->Args({16, 3000})
    ->Args({16, 20000})
    ->Args({1024, 20000})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_DecodeOneRead)
    ->ArgNames({"frames", "payload"})
    ->Args({4000, 56})
    ->Args({1000, 248})
    ->Args({4, 65528})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
