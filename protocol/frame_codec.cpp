#include "protocol/frame_codec.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/log.h"
#include "protocol/command.h"
#include "protocol/huffman_codec.h"
#include "protocol/response_factory.h"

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

// Whether a frame could begin at `at`, judged by the bytes that came: the
// marker and a length within the limit, whatever the mode (a damaged frame
// is a frame too, and ends where its length says). kUnknown while its bytes
// are still coming and agree so far.
enum class Start { kNo, kYes, kUnknown };

Start FrameStartAt(const std::uint8_t* data, std::uint64_t used, std::uint64_t at, std::uint32_t marker) {
  const std::uint64_t have = used > at ? used - at : 0;
  std::uint8_t m[4];
  std::memcpy(m, &marker, 4);
  if (std::memcmp(data + at, m, static_cast<std::size_t>(std::min<std::uint64_t>(have, 4))) != 0) return Start::kNo;
  if (have < wire::kFrameHeaderSize) return Start::kUnknown;
  return Load32(data + at + 5) <= wire::kMaxPayloadSize ? Start::kYes : Start::kNo;
}

// The next offset in [from, end) where a frame could begin (FrameStartAt
// not kNo), or 0. Offsets whose four marker bytes came are searched fast;
// the last few, whose marker would run past the bytes that came, one by one.
std::uint64_t NextStart(const std::uint8_t* data, std::uint64_t used, std::uint64_t from, std::uint64_t end,
                        std::uint32_t marker);

// Frames one after another from `at`, each beginning where the one before
// ended, as far as the bytes that came reach (and at most kMaxChain of
// them). `visit` sees each start whose header came; it returns false to
// stop the walk. The chain holds when no start it reached is refused.
constexpr int kMaxChain = 4096;
// Candidate starts tried inside one frame: a hostile stream can plant many,
// a line fault one.
constexpr int kMaxCandidates = 64;

template <typename Visit>
bool ChainHolds(const std::uint8_t* data, std::uint64_t used, std::uint64_t at, std::uint32_t marker, Visit visit) {
  for (int steps = 0; steps < kMaxChain && at < used; ++steps) {
    switch (FrameStartAt(data, used, at, marker)) {
      case Start::kNo:
        return false;
      case Start::kUnknown:
        return true;
      case Start::kYes:
        break;
    }
    if (!visit(at)) return true;
    at += std::uint64_t{wire::kFrameHeaderSize} + Load32(data + at + 5);
  }
  return true;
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

namespace {

std::uint64_t NextStart(const std::uint8_t* data, std::uint64_t used, std::uint64_t from, std::uint64_t end,
                        std::uint32_t marker) {
  const std::uint64_t whole = std::min(end, used >= 3 ? used - 3 : 0);
  while (from < whole) {
    const std::int64_t hit = FindMarkerStart(data + from, static_cast<std::size_t>(whole - from), marker);
    if (hit < 0) {
      from = whole;
      break;
    }
    const std::uint64_t at = from + static_cast<std::uint64_t>(hit);
    if (FrameStartAt(data, used, at, marker) != Start::kNo) return at;
    from = at + 1;
  }
  // A marker that would run past the bytes that came is looked at only
  // once bytes past the frame's end came: until then a frame whose last
  // bytes happen to begin a marker (a plain text's NUL, an odd last byte
  // left unscrambled) is not held for them.
  if (used > end)
    for (from = std::max(from, whole); from < end; ++from)
      if (FrameStartAt(data, used, from, marker) != Start::kNo) return from;
  return 0;
}

}  // namespace

void FrameCodec::ExpectProbe(std::uint32_t requestId) {
  m_probes[m_nextProbe] = requestId;
  m_nextProbe = (m_nextProbe + 1) % kProbesKept;
}

void FrameCodec::ResetReceive() {
  m_scanned = 0;
  m_innerStart = 0;
  m_scanAccumulator = nullptr;
  m_undecided = false;
  ++m_frontSerial;
}

void FrameCodec::DropFront(CIOBuffer& accumulator, std::uint32_t n) {
  accumulator.Consume(n);
  ResetReceive();
}

std::uint32_t FrameCodec::FirstInnerStart(const CIOBuffer& accumulator, std::uint32_t length) {
  const std::uint8_t* data = accumulator.GetBuffer();
  const std::uint64_t used = accumulator.GetUsed();
  const std::uint64_t end = std::uint64_t{wire::kFrameHeaderSize} + length;
  // What was searched before holds only for the same front frame.
  if (m_scanAccumulator != &accumulator || m_scanLength != length || m_scanned > used) {
    m_scanned = 0;
    m_innerStart = 0;
  }
  m_scanAccumulator = &accumulator;
  m_scanLength = length;
  if (m_innerStart != 0) return m_innerStart;
  // The frame's own marker cannot overlap another, so a start inside it
  // begins at its fifth byte at the earliest (inside its header when the
  // header itself was cut).
  const std::uint64_t from = std::max<std::uint64_t>(4, m_scanned);
  // Almost always no marker at all, and no byte past the frame's end yet.
  const std::uint64_t whole = std::min(end, used >= 3 ? used - 3 : 0);
  if ((used <= end || whole == end) && (from >= whole || FindMarkerStart(data + from, static_cast<std::size_t>(whole - from),
                                                       m_receiveMarker) < 0)) {
    m_scanned = static_cast<std::uint32_t>(std::max(from, whole));
    return 0;
  }
  const std::uint64_t at = NextStart(data, used, from, end, m_receiveMarker);
  if (at != 0 && FrameStartAt(data, used, at, m_receiveMarker) == Start::kYes) {
    m_innerStart = static_cast<std::uint32_t>(at);
    m_scanned = m_innerStart;
    return m_innerStart;
  }
  // A start whose bytes are still coming is looked at again when they came.
  const std::uint64_t searched = at != 0 ? at : std::min(end, used >= 3 ? used - 3 : 0);
  m_scanned = static_cast<std::uint32_t>(std::max<std::uint64_t>(m_scanned, searched));
  return at != 0 ? static_cast<std::uint32_t>(at) : 0;
}

bool FrameCodec::ReadsAsReply(const CIOBuffer& accumulator, std::uint32_t length) const {
  const std::uint8_t* header = accumulator.GetBuffer();
  const std::uint8_t* payload = header + wire::kFrameHeaderSize;
  const std::uint8_t mode = header[4];
  if (mode == wire::kModeCompressed) {
    // A cut compressed block does not expand to its announced length.
    std::vector<std::uint8_t> block(payload, payload + length);
    Unscramble(block.data(), length);
    std::string error;
    CIOBufferHolder plain(Expand(block.data(), length, error));
    if (!plain || plain->GetUsed() < 8) return false;
    std::uint32_t commandId, requestId;
    std::memcpy(&commandId, plain->GetBuffer(), 4);
    std::memcpy(&requestId, plain->GetBuffer() + 4, 4);
    return m_replyCheck ? m_replyCheck(commandId, requestId) : IsResponseCommandId(commandId);
  }
  FrameLosses::Named names;
  if (!ReadNames(payload, length, mode, length, names)) return false;
  if (m_replyCheck) return m_replyCheck(names.commandId, names.requestId);
  const bool stream = (names.requestId == kRatesStreamId && names.commandId == cmdRates) ||
                      (names.requestId == kSysEventsStreamId && names.commandId == cmdSysEvents);
  return IsResponseCommandId(names.commandId) && (stream || names.requestId >= 3);
}

FrameCodec::Verdict FrameCodec::Judge(const CIOBuffer& accumulator, std::uint32_t length, std::uint32_t& at) {
  const std::uint32_t inner = FirstInnerStart(accumulator, length);
  if (inner == 0)
    return accumulator.GetUsed() >= std::uint64_t{wire::kFrameHeaderSize} + length ? Verdict::kWhole : Verdict::kWait;
  return JudgeHeld(accumulator, length, inner, at);
}

FrameCodec::Verdict FrameCodec::JudgeHeld(const CIOBuffer& accumulator, std::uint32_t length, std::uint32_t inner,
                                         std::uint32_t& at) {
  const std::uint8_t* data = accumulator.GetBuffer();
  const std::uint64_t used = accumulator.GetUsed();
  const std::uint64_t end = std::uint64_t{wire::kFrameHeaderSize} + length;
  if (used < end) {
    // Only the reply to a probe sent since can show a cut now: it lies on a
    // chain of frames from a start inside this one, before its end.
    if (std::any_of(m_probes.begin(), m_probes.end(), [](std::uint32_t id) { return id != 0; })) {
      std::uint64_t from = inner;
      for (int tried = 0; from != 0 && tried < kMaxCandidates; ++tried) {
        bool answered = false;
        const bool holds = ChainHolds(data, used, from, m_receiveMarker, [&](std::uint64_t start) {
          if (start >= end) return false;
          FrameLosses::Named names;
          const std::uint32_t frameLength = Load32(data + start + 5);
          const std::uint64_t came = std::min<std::uint64_t>(used - start - wire::kFrameHeaderSize, frameLength);
          if (ReadNames(data + start + wire::kFrameHeaderSize, static_cast<std::uint32_t>(came), data[start + 4],
                        frameLength, names) &&
              names.commandId == cmdGetRate &&
              std::find(m_probes.begin(), m_probes.end(), names.requestId) != m_probes.end())
            answered = true;
          return !answered;
        });
        if (holds && answered) {
          at = static_cast<std::uint32_t>(from);
          return Verdict::kCut;
        }
        from = NextStart(data, used, from + 1, end, m_receiveMarker);
      }
    }
    m_undecided = true;
    return Verdict::kWait;
  }

  switch (FrameStartAt(data, used, end, m_receiveMarker)) {
    case Start::kUnknown:
      m_undecided = true;
      return Verdict::kWait;
    case Start::kYes: {
      // Whole, unless a chain from inside also ends exactly here and the
      // frame does not read as a reply: then it was cut where that chain
      // begins (a run of whole frames that happened to fill its length).
      std::uint64_t from = inner;
      for (int tried = 0; from != 0 && tried < kMaxCandidates; ++tried) {
        bool lands = false;
        ChainHolds(data, used, from, m_receiveMarker, [&](std::uint64_t start) {
          lands = start == end;
          return start < end;
        });
        if (lands) {
          if (ReadsAsReply(accumulator, length)) return Verdict::kWhole;
          at = static_cast<std::uint32_t>(from);
          return Verdict::kCut;
        }
        from = NextStart(data, used, from + 1, end, m_receiveMarker);
      }
      return Verdict::kWhole;
    }
    case Start::kNo:
      break;
  }
  // What follows the announced end begins no frame: this one was cut short.
  // Go on where a chain of frames holds over the bytes that came.
  at = 0;
  std::uint64_t from = inner;
  for (int tried = 0; from != 0 && tried < kMaxCandidates; ++tried) {
    if (ChainHolds(data, used, from, m_receiveMarker, [](std::uint64_t) { return true; })) {
      at = static_cast<std::uint32_t>(from);
      break;
    }
    from = NextStart(data, used, from + 1, end, m_receiveMarker);
  }
  return Verdict::kCut;
}

CIOBuffer* FrameCodec::Decode(CIOBuffer* accumulator) {
  for (;;) {
    m_undecided = false;
    if (accumulator->GetUsed() < wire::kMinFrameBytes) return nullptr;
    const std::int64_t found = FindMarker(accumulator->GetBuffer(), accumulator->GetUsed(), m_receiveMarker);
    if (found < 0) {
      // The last three bytes may be the start of a marker.
      LogDrop(std::to_string(accumulator->GetUsed() - kMarkerTail) + " bytes outside any frame dropped");
      DropFront(*accumulator, accumulator->GetUsed() - kMarkerTail);
      return nullptr;
    }
    // Up to three bytes are those kept above as a possible marker start:
    // their run was counted when it was dropped.
    if (found > std::int64_t{kMarkerTail}) LogDrop(std::to_string(found) + " bytes outside any frame dropped");
    if (found > 0) DropFront(*accumulator, static_cast<std::uint32_t>(found));
    if (accumulator->GetUsed() < wire::kMinFrameBytes) return nullptr;

    const std::uint8_t* header = accumulator->GetBuffer();
    const std::uint8_t mode = header[4];
    const std::uint32_t length = Load32(header + 5);
    if (length > wire::kMaxPayloadSize) {
      // No peer sends such a frame: the stream lost step or is hostile.
      // Skip this marker and look for the next one.
      LogDrop("frame announcing " + std::to_string(length) + " bytes dropped");
      DropFront(*accumulator, 4);
      continue;
    }
    std::uint32_t at = 0;
    switch (Judge(*accumulator, length, at)) {
      case Verdict::kWait:
        return nullptr;
      case Verdict::kCut: {
        // The rest of this frame never came. What came of it may still name
        // its request.
        const std::uint64_t end = std::uint64_t{wire::kFrameHeaderSize} + length;
        const std::uint32_t stop =
            at != 0 ? at : static_cast<std::uint32_t>(std::min<std::uint64_t>(end, accumulator->GetUsed()));
        const std::uint32_t came = stop > wire::kFrameHeaderSize ? stop - wire::kFrameHeaderSize : 0;
        const std::uint8_t* payload = header + wire::kFrameHeaderSize;
        FrameLosses::Named named;
        const bool hasName = ReadNames(payload, came, mode, length, named);
        // A command id is a small number. When the announced length does not
        // unscramble one, the header may be what lied (its payload came
        // whole under a false length): read it under the length that came.
        // Two different lengths never both give a command id that small.
        FrameLosses::Named whole;
        if (hasName && named.commandId > 0xFFFF && ReadNames(payload, came, mode, came, whole) &&
            whole.commandId <= 0xFFFF)
          named = whole;
        LogDrop(at != 0 ? "frame cut: another frame begins " + std::to_string(came) + " bytes into its " +
                              std::to_string(length) + " announced bytes"
                        : "frame of " + std::to_string(length) + " announced bytes dropped: no frame follows it",
                hasName ? &named : nullptr);
        DropFront(*accumulator, stop);
        continue;
      }
      case Verdict::kWhole:
        break;
    }
    const std::uint64_t frameSize = std::uint64_t{wire::kFrameHeaderSize} + length;

    if (mode == wire::kModeCompressed) {
      // Expanded straight from the received bytes, which leave the
      // accumulator either way: no copy of the frame first.
      std::uint8_t* block = accumulator->GetBuffer() + wire::kFrameHeaderSize;
      Unscramble(block, length);
      std::string error;
      CIOBuffer* plain = Expand(block, length, error);
      DropFront(*accumulator, static_cast<std::uint32_t>(frameSize));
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
      DropFront(*accumulator, static_cast<std::uint32_t>(frameSize));
      continue;
    }
    // The payload is copied out once; the header stays behind and leaves
    // with the frame's bytes.
    CIOBufferHolder frame(new CIOBuffer);
    if (!frame->AddData(header + wire::kFrameHeaderSize, length)) return nullptr;
    DropFront(*accumulator, static_cast<std::uint32_t>(frameSize));
    if (CIOBuffer* payload = DecodePayload(frame.release(), mode)) return payload;
  }
}
