#include "protocol/frame_codec.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/log.h"
#include "protocol/huffman_codec.h"

namespace {

// Bytes kept from a run without a marker: they may begin one.
constexpr std::uint32_t kMarkerTail = 3;

std::uint32_t Load32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Offset of the first marker in the buffer, or -1.
std::int64_t FindMarker(const std::uint8_t* data, std::uint32_t used, std::uint32_t marker) {
  // Almost always a frame begins right at the front.
  if (used >= 4 && Load32(data) == marker) return 0;
  std::uint8_t pattern[4];
  std::memcpy(pattern, &marker, 4);
  const void* hit = ::memmem(data, used, pattern, 4);
  return hit ? static_cast<const std::uint8_t*>(hit) - data : -1;
}

// Offset of the first marker that begins before `starts` in `data`, which
// holds at least starts + 3 bytes; -1 when none does. The marker's first and
// last bytes are tested sixteen offsets at a time and only the rare offsets
// where both fit are looked at whole, so the search of a frame's payload
// costs less than its unscrambling.
std::int64_t FindMarkerStart(const std::uint8_t* data, std::size_t starts, std::uint32_t marker) {
  using Lanes = std::uint8_t __attribute__((vector_size(16)));
  using Words = std::uint64_t __attribute__((vector_size(16)));
  const Lanes first = Lanes{} + static_cast<std::uint8_t>(marker);
  const Lanes last = Lanes{} + static_cast<std::uint8_t>(marker >> 24);
  const auto candidates = [&](std::size_t at) {
    Lanes a, d;
    std::memcpy(&a, data + at, 16);
    std::memcpy(&d, data + at + 3, 16);
    return reinterpret_cast<Words>((a == first) & (d == last));
  };
  const auto whole = [&](std::size_t from, std::size_t to) -> std::int64_t {
    for (std::size_t i = from; i < to; ++i)
      if (Load32(data + i) == marker) return static_cast<std::int64_t>(i);
    return -1;
  };
  std::size_t i = 0;
  for (; i + 64 <= starts; i += 64) {
    const Words any = candidates(i) | candidates(i + 16) | candidates(i + 32) | candidates(i + 48);
    if ((any[0] | any[1]) == 0) continue;
    if (const std::int64_t hit = whole(i, i + 64); hit >= 0) return hit;
  }
  for (; i + 16 <= starts; i += 16) {
    const Words any = candidates(i);
    if ((any[0] | any[1]) == 0) continue;
    if (const std::int64_t hit = whole(i, i + 16); hit >= 0) return hit;
  }
  if (i == starts) return -1;
  // The last few offsets: one more block ending at the last, overlapping
  // offsets already looked at.
  if (starts >= 16) {
    const Words any = candidates(starts - 16);
    if ((any[0] | any[1]) == 0) return -1;
  }
  return whole(i, starts);
}

// The two bytes a payload of that length is scrambled with, pair by pair.
std::uint16_t PairKey(std::uint32_t length) {
  return static_cast<std::uint16_t>(
      static_cast<std::uint8_t>(wire::kFirstScrambleConstant ^ (length & 0xFF)) |
      static_cast<std::uint8_t>(wire::kSecondScrambleConstant ^ ((length >> 8) & 0xFF)) << 8);
}

// A header a peer could have sent after a marker: a mode peers send and a
// length that holds at least the smallest payload of that mode (a command
// header; for a compressed block its length, table size and one entry).
bool PlausibleHeader(const std::uint8_t* header) {
  const std::uint32_t length = Load32(header + 5);
  if (length > wire::kMaxPayloadSize) return false;
  switch (header[4]) {
    case wire::kModePlain:
    case wire::kModeScrambled:
      return length >= wire::kCommandHeaderSize;
    case wire::kModeCompressed:
      return length >= 10;
    default:
      return false;
  }
}

// The command id and request id at the front of a payload that travelled
// in `mode` under a header announcing `length` bytes, of which `came` are
// at `payload`. Only modes 0 and 1 carry them readable; the scrambling of a
// prefix depends on the announced length alone.
bool ReadNames(const std::uint8_t* payload, std::uint32_t came, std::uint8_t mode, std::uint32_t length,
               FrameLosses::Named& out) {
  if ((mode != wire::kModePlain && mode != wire::kModeScrambled) || came < 8 || length < 8) return false;
  std::uint8_t head[8];
  std::memcpy(head, payload, 8);
  if (mode == wire::kModeScrambled) {
    const std::uint16_t key = PairKey(length);
    for (int i = 0; i < 8; i += 2) {
      head[i] ^= static_cast<std::uint8_t>(key);
      head[i + 1] ^= static_cast<std::uint8_t>(key >> 8);
    }
  }
  out.commandId = Load32(head);
  out.requestId = Load32(head + 4);
  return true;
}

// The expanded payload of a compressed block, or null with the reason in
// `error`.
CIOBuffer* Expand(const std::uint8_t* block, std::uint32_t size, std::string& error) {
  if (!FrameCodec::ExpansionPossible(block, size, &error)) {
    error = "compressed payload dropped: " + error;
    return nullptr;
  }
  HuffmanDecoder decoder;
  std::string reason;
  if (!decoder.Init(block, size, &reason)) {
    error = "damaged compressed payload dropped: " + reason;
    return nullptr;
  }
  CIOBufferHolder plain(new CIOBuffer);
  std::uint8_t* out = plain->Extend(decoder.OutputLength());
  if (!out) {
    error = "out of memory for a compressed payload of " + std::to_string(decoder.OutputLength()) + " bytes";
    return nullptr;
  }
  if (!decoder.Decode(out, &reason)) {
    error = "damaged compressed payload dropped: " + reason;
    return nullptr;
  }
  return plain.release();
}

}  // namespace

bool FrameCodec::ExpansionPossible(const std::uint8_t* block, std::size_t size, std::string* error) {
  // Read the length and table size only; the decoder checks the rest.
  if (size < 5) return true;
  const std::uint64_t length = Load32(block);
  const std::size_t distinct = std::size_t{block[4]} + 1;
  const std::size_t header = 5 + 5 * distinct;
  if (size < header) return true;
  const std::uint64_t streamBits = std::uint64_t{size - header} * 8;
  // With two values or more every symbol takes at least one bit. One value
  // needs no bits at all, so its length is bounded by a fixed cap instead.
  const std::uint64_t most = distinct == 1 ? kMaxOneValueExpansion : streamBits;
  if (length <= most) return true;
  if (error)
    *error = "announces " + std::to_string(length) + " bytes, more than its " + std::to_string(size) +
             " bytes can hold";
  return false;
}

void FrameCodec::Scramble(std::uint8_t* bytes, std::uint32_t length) {
  const std::uint16_t pairKey = PairKey(length);
  const std::uint64_t wordKey = pairKey * 0x0001000100010001ull;
  const std::uint32_t even = length & ~1u;
  // Sixteen bytes at a time (SSE2, which every x86-64 has, or the target's
  // equivalent), then words, then pairs.
  using Block = std::uint64_t __attribute__((vector_size(16)));
  const Block blockKey = {wordKey, wordKey};
  std::uint32_t i = 0;
  for (; i + 64 <= even; i += 64) {
    Block b[4];
    std::memcpy(b, bytes + i, sizeof b);
    for (Block& x : b) x ^= blockKey;
    std::memcpy(bytes + i, b, sizeof b);
  }
  for (; i + 8 <= even; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    word ^= wordKey;
    std::memcpy(bytes + i, &word, 8);
  }
  for (; i < even; i += 2) {
    bytes[i] ^= static_cast<std::uint8_t>(pairKey);
    bytes[i + 1] ^= static_cast<std::uint8_t>(pairKey >> 8);
  }
}

CIOBuffer* FrameCodec::PreparePayload(CIOBuffer* payload, std::uint8_t& mode) {
  CIOBufferHolder given(payload);
  if (payload->GetFrameMode() != 0) {
    mode = payload->GetFrameMode();
    return given.release();
  }
  const auto scrambledCopy = [&]() -> CIOBuffer* {
    CIOBuffer* copy = payload->Clone();
    if (!copy) return nullptr;
    Scramble(copy->GetBuffer(), copy->GetUsed());
    mode = wire::kModeScrambled;
    return copy;
  };
  if (payload->GetUsed() <= wire::kCompressThreshold) return scrambledCopy();
  std::vector<std::uint8_t> compressed;
  if (!HuffmanCodec::Compress(payload->GetBuffer(), payload->GetUsed(), compressed)) {
    Log("FrameCodec: payload of " + std::to_string(payload->GetUsed()) + " bytes cannot be compressed");
    return nullptr;
  }
  if (!ExpansionPossible(compressed.data(), compressed.size())) {
    // A long run of one value, which a receiver would refuse as a bomb:
    // it goes scrambled only, which every receiver reads at any length.
    return scrambledCopy();
  }
  CIOBufferHolder packed(new CIOBuffer);
  if (!packed->AddData(compressed.data(), static_cast<std::uint32_t>(compressed.size()))) return nullptr;
  Scramble(packed->GetBuffer(), packed->GetUsed());
  mode = wire::kModeCompressed;
  return packed.release();
}

CIOBuffer* FrameCodec::Encode(CIOBuffer* payload) {
  if (payload->GetUsed() > wire::kMaxPayloadSize) {
    Log("FrameCodec: payload of " + std::to_string(payload->GetUsed()) + " bytes is above the frame limit");
    payload->Release();
    return nullptr;
  }
  std::uint8_t mode = wire::kModeAuto;
  CIOBufferHolder prepared(PreparePayload(payload, mode));
  if (!prepared) return nullptr;
  CIOBufferHolder frame(new CIOBuffer);
  const std::uint32_t length = prepared->GetUsed();
  if (!frame->Reserve(wire::kFrameHeaderSize + length) || !frame->AddData(m_sendMarker) ||
      !frame->AddByte(mode) || !frame->AddData(length) || !frame->AddData(prepared->GetBuffer(), length))
    return nullptr;
  return frame.release();
}

CIOBuffer* FrameCodec::DecodePayload(CIOBuffer* payload, std::uint8_t mode) {
  CIOBufferHolder given(payload);
  switch (mode) {
    case wire::kModePlain:
      return given.release();
    case wire::kModeScrambled:
      Unscramble(payload->GetBuffer(), payload->GetUsed());
      return given.release();
    case wire::kModeCompressed: {
      Unscramble(payload->GetBuffer(), payload->GetUsed());
      std::string error;
      CIOBuffer* plain = Expand(payload->GetBuffer(), payload->GetUsed(), error);
      if (!plain) LogDrop(error);
      return plain;
    }
    default:
      LogDrop("frame of unknown mode " + std::to_string(mode) + " dropped");
      return nullptr;
  }
}

void FrameCodec::LogDrop(const std::string& what, const FrameLosses::Named* named) {
  // A hostile peer can send thousands of bad frames a second: the log
  // gets the first ones and then a count now and then, not a line each.
  ++m_dropped;
  if (named && m_losses.named.size() < FrameLosses::kMaxNamed)
    m_losses.named.push_back(*named);
  else
    ++m_losses.unnamed;
  if (m_dropped <= kDropsLoggedInFull)
    Log("FrameCodec: " + what);
  else if (m_dropped % kDropCountEvery == 0)
    Log("FrameCodec: " + std::to_string(m_dropped) + " bad frames dropped so far; the latest: " + what);
}

FrameLosses FrameCodec::TakeLosses() {
  FrameLosses taken;
  std::swap(taken, m_losses);
  return taken;
}

FrameCodec::Cut FrameCodec::FindCut(const CIOBuffer& accumulator, std::uint32_t length, std::uint32_t& at) {
  const std::uint8_t* data = accumulator.GetBuffer();
  const std::uint64_t used = accumulator.GetUsed();
  const std::uint64_t end = std::uint64_t{wire::kFrameHeaderSize} + length;
  // What was searched before holds only for the same front frame.
  if (m_scanAccumulator != &accumulator || m_scanLength != length || m_scanned > used) m_scanned = 0;
  m_scanAccumulator = &accumulator;
  m_scanLength = length;
  std::uint64_t from = std::max<std::uint64_t>(wire::kFrameHeaderSize, m_scanned);
  // Offsets whose four marker bytes have all arrived.
  const std::uint64_t decided = std::min(end, used >= 3 ? used - 3 : 0);
  while (from < decided) {
    const std::int64_t hit = FindMarkerStart(data + from, static_cast<std::size_t>(decided - from), m_receiveMarker);
    if (hit < 0) break;
    const std::uint64_t inner = from + static_cast<std::uint64_t>(hit);
    if (inner + wire::kFrameHeaderSize > used) {
      m_scanned = static_cast<std::uint32_t>(inner);  // its header is still coming
      return Cut::kWait;
    }
    if (PlausibleHeader(data + inner)) {
      at = static_cast<std::uint32_t>(inner);
      return Cut::kFound;
    }
    from = inner + 1;
  }
  m_scanned = static_cast<std::uint32_t>(std::max(from, decided));
  // The frame looks complete and a few bytes follow it, too few to tell
  // whether a marker begins in its last bytes. The next frame's own start
  // never continues a marker begun there, so bytes that do are no frame
  // start: wait for them to say what they are.
  if (used > end) {
    for (std::uint64_t p = std::max<std::uint64_t>(m_scanned, wire::kFrameHeaderSize); p < end; ++p) {
      std::uint8_t m[4];
      std::memcpy(m, &m_receiveMarker, 4);
      if (std::memcmp(data + p, m, static_cast<std::size_t>(used - p)) == 0) return Cut::kWait;
    }
  }
  return Cut::kNone;
}

CIOBuffer* FrameCodec::Decode(CIOBuffer* accumulator) {
  for (;;) {
    if (accumulator->GetUsed() < wire::kMinFrameBytes) return nullptr;
    const std::int64_t at = FindMarker(accumulator->GetBuffer(), accumulator->GetUsed(), m_receiveMarker);
    if (at < 0) {
      // The last three bytes may be the start of a marker.
      LogDrop(std::to_string(accumulator->GetUsed() - kMarkerTail) + " bytes outside any frame dropped");
      accumulator->Consume(accumulator->GetUsed() - kMarkerTail);
      m_scanned = 0;
      return nullptr;
    }
    // Up to three bytes are those kept above as a possible marker start:
    // their run was counted when it was dropped.
    if (at > std::int64_t{kMarkerTail}) LogDrop(std::to_string(at) + " bytes outside any frame dropped");
    if (at > 0) {
      accumulator->Consume(static_cast<std::uint32_t>(at));
      m_scanned = 0;
    }
    if (accumulator->GetUsed() < wire::kMinFrameBytes) return nullptr;

    const std::uint8_t* header = accumulator->GetBuffer();
    const std::uint8_t mode = header[4];
    const std::uint32_t length = Load32(header + 5);
    if (length > wire::kMaxPayloadSize) {
      // No peer sends such a frame: the stream lost step or is hostile.
      // Skip this marker and look for the next one.
      LogDrop("frame announcing " + std::to_string(length) + " bytes dropped");
      accumulator->Consume(4);
      m_scanned = 0;
      continue;
    }
    std::uint32_t inner = 0;
    switch (FindCut(*accumulator, length, inner)) {
      case Cut::kWait:
        return nullptr;
      case Cut::kFound: {
        // The rest of this frame never came: the next frame began where it
        // should have. What came of it may still name its request.
        const std::uint32_t came = inner - wire::kFrameHeaderSize;
        const std::uint8_t* payload = header + wire::kFrameHeaderSize;
        FrameLosses::Named named;
        bool hasName = ReadNames(payload, came, mode, length, named);
        // A command id is a small number. When the announced length does not
        // unscramble one, the header may be what lied (its payload came
        // whole under a false length): read it under the length that came.
        // Two different lengths never both give a command id that small.
        FrameLosses::Named whole;
        if (hasName && named.commandId > 0xFFFF && ReadNames(payload, came, mode, came, whole) &&
            whole.commandId <= 0xFFFF)
          named = whole;
        LogDrop("frame cut: another frame begins " + std::to_string(came) + " bytes into its " +
                    std::to_string(length) + " announced bytes",
                hasName ? &named : nullptr);
        accumulator->Consume(inner);
        m_scanned = 0;
        continue;
      }
      case Cut::kNone:
        break;
    }
    const std::uint64_t frameSize = std::uint64_t{wire::kFrameHeaderSize} + length;
    // The rest arrives with later receives; the accumulator grows as the
    // bytes come, never on the word of the header alone.
    if (accumulator->GetUsed() < frameSize) return nullptr;
    m_scanned = 0;

    if (mode == wire::kModeCompressed) {
      // Expanded straight from the received bytes, which leave the
      // accumulator either way: no copy of the frame first.
      std::uint8_t* block = accumulator->GetBuffer() + wire::kFrameHeaderSize;
      Unscramble(block, length);
      std::string error;
      CIOBuffer* plain = Expand(block, length, error);
      accumulator->Consume(static_cast<std::uint32_t>(frameSize));
      if (plain) return plain;
      LogDrop(error);
      continue;
    }
    if (mode != wire::kModePlain && mode != wire::kModeScrambled) {
      // Only the mode byte is known to be wrong: a payload of a command's
      // size read as the scrambled payload it most likely is may still name
      // the request it answered (the reader checks it does).
      FrameLosses::Named named;
      const bool hasName = length >= wire::kCommandHeaderSize &&
                           ReadNames(header + wire::kFrameHeaderSize, length, wire::kModeScrambled, length, named);
      LogDrop("frame of unknown mode " + std::to_string(mode) + " dropped", hasName ? &named : nullptr);
      accumulator->Consume(static_cast<std::uint32_t>(frameSize));
      continue;
    }
    // The payload is copied out once; the header stays behind and leaves
    // with the frame's bytes.
    CIOBufferHolder frame(new CIOBuffer);
    if (!frame->AddData(header + wire::kFrameHeaderSize, length)) return nullptr;
    accumulator->Consume(static_cast<std::uint32_t>(frameSize));
    if (CIOBuffer* payload = DecodePayload(frame.release(), mode)) return payload;
  }
}
