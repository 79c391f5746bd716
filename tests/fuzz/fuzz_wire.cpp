// Fuzz target of everything that reads bytes from a peer: the frame decoder
// on a received stream, the response and request factories on a payload and
// the Huffman expander on a compressed block. The first input byte chooses
// the entry (low two bits) and the receive piece size (the other six).
//
// Beyond "no crash, no read out of bounds, no unbounded allocation" it
// checks two properties: a command a factory accepted serialises to bytes
// the factory reads back to the same serialisation, and an accepted
// compressed block expands to exactly its announced length and survives a
// round trip through the compressor, and what a frame expands to is bounded
// by the bytes that arrived (eight per byte, or the fixed cap of a block of
// one value), never by what a header announces.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <vector>

#include "foundation/log.h"
#include "protocol/frame_codec.h"
#include "protocol/huffman_codec.h"
#include "protocol/response_factory.h"

namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz_wire: property violated: %s\n", what);
  std::abort();
}

std::vector<std::uint8_t> Bytes(const CIOBuffer& b) {
  return std::vector<std::uint8_t>(b.GetBuffer(), b.GetBuffer() + b.GetUsed());
}

using Factory = CCommand<>* (*)(CIOBuffer*);

void ParseWith(Factory factory, CIOBuffer* payload) {
  std::unique_ptr<CCommand<>> command(factory(payload));
  if (!command) return;
  CIOBufferHolder again(command->Serialize());
  Check(again != nullptr, "an accepted command serialises");
  std::unique_ptr<CCommand<>> copy(factory(again.get()));
  Check(copy != nullptr, "a serialised command parses");
  CIOBufferHolder third(copy->Serialize());
  Check(third && Bytes(*third) == Bytes(*again), "serialisation is stable");
}

// The terminal reads replies; the local dealing server reads requests.
void Parse(CIOBuffer* payload) {
  ParseWith(ResponseFactory, payload);
  CIOBufferHolder copy(payload->Clone());
  if (copy) ParseWith(RequestFactory, copy.get());
}

// The most a compressed block of `size` bytes may expand to.
std::size_t ExpansionBound(std::size_t size) {
  return std::max<std::size_t>(FrameCodec::kMaxOneValueExpansion, 8 * size);
}

void DecodeStream(const std::uint8_t* data, std::size_t size, std::size_t piece) {
  CIOBufferHolder accumulator(new CIOBuffer);
  FrameCodec codec;
  for (std::size_t at = 0; at < size; at += piece) {
    const std::size_t n = std::min(piece, size - at);
    accumulator->AddData(data + at, static_cast<std::uint32_t>(n));
    while (CIOBuffer* payload = codec.Decode(accumulator.get())) {
      Check(payload->GetUsed() <= ExpansionBound(at + n), "a frame expands within the bytes that arrived");
      Parse(payload);
      payload->Release();
    }
  }
}

void ParsePayload(const std::uint8_t* data, std::size_t size) {
  CIOBufferHolder payload(new CIOBuffer);
  payload->AddData(data, static_cast<std::uint32_t>(size));
  Parse(payload.get());
}

void Expand(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> out;
  // The frame codec never hands the expander a block that fails this check.
  if (!FrameCodec::ExpansionPossible(data, size)) return;
  if (!HuffmanCodec::Decompress(data, size, out)) return;
  Check(out.size() <= ExpansionBound(size), "a block expands within its bits");
  std::uint32_t announced = 0;
  std::memcpy(&announced, data, 4);
  Check(out.size() == announced, "the expanded length is the announced one");
  if (out.empty()) return;
  std::vector<std::uint8_t> packed, back;
  Check(HuffmanCodec::Compress(out.data(), out.size(), packed), "expanded bytes compress");
  Check(HuffmanCodec::Decompress(packed.data(), packed.size(), back) && back == out, "compression round trip");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    // Bad bytes are logged; keep the log out of the fuzzer's way.
    SetLogPath("/dev/null");
    std::cout.rdbuf(nullptr);
    return true;
  }();
  (void)quiet;
  if (size == 0) return 0;
  const std::uint8_t selector = data[0];
  ++data;
  --size;
  switch (selector & 3) {
    case 0: DecodeStream(data, size, 1 + (selector >> 2)); break;
    case 1: ParsePayload(data, size); break;
    default: Expand(data, size); break;
  }
  return 0;
}
