#include "protocol/frame_codec.h"

#include <algorithm>
#include <chrono>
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

// The same, for a frame that may answer a stall probe: whatever its mode
// byte says, a payload that is not plain is read as scrambled (a probe's
// answer is too short to be compressed, so a mode byte that says otherwise
// is itself damaged). The probe's id is unpredictable, so no content names
// it by chance.
bool ReadProbeNames(const std::uint8_t* payload, std::uint32_t came, std::uint8_t mode, std::uint32_t length,
                    FrameLosses::Named& out) {
  return ReadNames(payload, came, mode == wire::kModePlain ? mode : wire::kModeScrambled, length, out);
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

void FrameCodec::LogDrop(const std::string& what, const FrameLosses::Named* named, bool doubtful) {
  // A hostile peer can send thousands of bad frames a second: the log
  // gets the first ones and then a count now and then, not a line each.
  ++m_dropped;
  // A frame of undecided bounds is dropped because the line showed a fault
  // before; it is no fault of its own.
  if (!doubtful) NoteLineFault();
  std::vector<FrameLosses::Named>& names = doubtful ? m_losses.doubtful : m_losses.named;
  if (named && names.size() < FrameLosses::kMaxNamed)
    names.push_back(*named);
  else
    ++(doubtful ? m_losses.doubtfulUnnamed : m_losses.unnamed);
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

void FrameCodec::ExpectProbe(std::uint32_t requestId, bool stalled) {
  m_probes[m_nextProbe] = requestId;
  m_nextProbe = (m_nextProbe + 1) % kProbesKept;
  if (!stalled) return;
  m_stallFrame = m_frontSerial;
  m_stallProbe = requestId;
  m_stallDecided = false;
}

std::uint64_t FrameCodec::NowMs() const {
  if (m_clock) return m_clock();
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

void FrameCodec::NoteLineFault() { m_faultAtMs = NowMs(); }

bool FrameCodec::LineSuspect() const { return m_faultAtMs && NowMs() - *m_faultAtMs < kFaultMemoryMs; }

void FrameCodec::DecideStalled() {
  if (m_stallFrame != m_frontSerial || m_stallDecided) return;
  m_stallDecided = true;
  m_stallTold = false;
  NoteLineFault();
}

void FrameCodec::ResetReceive() {
  ForgetFront();
  m_scanAccumulator = nullptr;
  m_undecided = false;
  m_heldWhole = false;
  ++m_frontSerial;
}

void FrameCodec::ForgetFront() {
  m_scanned = 0;
  m_innerStart = 0;
  m_candidatesSearched = 0;
  // Almost every frame holds no start of another: nothing to clear.
  if (!m_chains.empty()) {
    m_chains.clear();
    m_frontiers.clear();
  }
}

void FrameCodec::CheckFront(const CIOBuffer& accumulator, std::uint32_t length) {
  // What was learnt holds only for the same front frame.
  if (m_scanAccumulator == &accumulator && m_scanLength == length && m_scanned <= accumulator.GetUsed()) return;
  ForgetFront();
  m_scanAccumulator = &accumulator;
  m_scanLength = length;
}

void FrameCodec::DropFront(CIOBuffer& accumulator, std::uint32_t n) {
  accumulator.Consume(n);
  ResetReceive();
}

std::uint32_t FrameCodec::FirstInnerStart(const CIOBuffer& accumulator, std::uint32_t length) {
  const std::uint8_t* data = accumulator.GetBuffer();
  const std::uint64_t used = accumulator.GetUsed();
  const std::uint64_t end = std::uint64_t{wire::kFrameHeaderSize} + length;
  CheckFront(accumulator, length);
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
    // On a line that showed a fault, a frame whose last bytes could begin a
    // marker waits for the byte behind it: a gap that short, filled by the
    // next frame's first bytes, is a cut too.
    if (used == end && LineSuspect())
      for (std::uint64_t at = std::max(from, whole); at < end; ++at)
        if (FrameStartAt(data, used, at, m_receiveMarker) != Start::kNo) return static_cast<std::uint32_t>(at);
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

bool FrameCodec::Expected(std::uint32_t commandId, std::uint32_t requestId) const {
  if (m_replyCheck) return m_replyCheck(commandId, requestId);
  const bool stream = (requestId == kRatesStreamId && commandId == cmdRates) ||
                      (requestId == kSysEventsStreamId && commandId == cmdSysEvents);
  return IsResponseCommandId(commandId) && (stream || requestId >= 3);
}

namespace {

// The command and request a whole frame's payload names, however it
// travelled; false when it names none (too short, an unknown mode, a
// compressed block that does not expand).
bool PayloadNames(const std::uint8_t* payload, std::uint8_t mode, std::uint32_t length, FrameLosses::Named& out) {
  if (mode != wire::kModeCompressed)
    return length >= wire::kCommandHeaderSize && ReadNames(payload, length, mode, length, out);
  std::vector<std::uint8_t> block(payload, payload + length);
  FrameCodec::Unscramble(block.data(), length);
  std::string error;
  CIOBufferHolder plain(Expand(block.data(), length, error));
  if (!plain || plain->GetUsed() < wire::kCommandHeaderSize) return false;
  std::memcpy(&out.commandId, plain->GetBuffer(), 4);
  std::memcpy(&out.requestId, plain->GetBuffer() + 4, 4);
  return true;
}

}  // namespace

bool FrameCodec::ReadsAsReply(const CIOBuffer& accumulator, std::uint32_t length) const {
  const std::uint8_t* header = accumulator.GetBuffer();
  FrameLosses::Named names;
  // A cut compressed block does not expand to its announced length.
  return PayloadNames(header + wire::kFrameHeaderSize, header[4], length, names) &&
         Expected(names.commandId, names.requestId);
}

bool FrameCodec::ChainReadsAsReplies(const CIOBuffer& accumulator, std::uint64_t from, std::uint64_t end) const {
  const std::uint8_t* data = accumulator.GetBuffer();
  for (std::uint64_t at = from; at < end;) {
    const std::uint32_t length = Load32(data + at + 5);
    FrameLosses::Named names;
    if (!PayloadNames(data + at + wire::kFrameHeaderSize, data[at + 4], length, names) ||
        !Expected(names.commandId, names.requestId))
      return false;
    at += std::uint64_t{wire::kFrameHeaderSize} + length;
  }
  return true;
}

bool FrameCodec::ChainBroughtAReply(const CIOBuffer& accumulator, std::uint64_t from, std::uint64_t used) const {
  const std::uint8_t* data = accumulator.GetBuffer();
  for (std::uint64_t at = from; at + wire::kFrameHeaderSize <= used;) {
    const std::uint64_t next = at + wire::kFrameHeaderSize + Load32(data + at + 5);
    if (next > used) return false;
    FrameLosses::Named names;
    if (PayloadNames(data + at + wire::kFrameHeaderSize, data[at + 4], Load32(data + at + 5), names) &&
        Expected(names.commandId, names.requestId))
      return true;
    at = next;
  }
  return false;
}

void FrameCodec::FollowChains(const CIOBuffer& accumulator, std::uint32_t length, std::uint32_t inner) {
  const std::uint8_t* data = accumulator.GetBuffer();
  const std::uint64_t used = accumulator.GetUsed();
  const std::uint64_t end = std::uint64_t{wire::kFrameHeaderSize} + length;
  // New starts inside the frame, in order, each beginning a chain unless it
  // is where an open chain goes next (then it is on that chain already).
  if (m_candidatesSearched < inner) m_candidatesSearched = inner;
  while (m_chains.size() < kMaxCandidates && m_candidatesSearched < end) {
    const std::uint64_t at = NextStart(data, used, m_candidatesSearched, end, m_receiveMarker);
    if (at == 0) {
      // Offsets whose marker would run past the bytes that came are looked
      // at once bytes past the frame's end came (NextStart).
      const std::uint64_t searched = used > end ? end : std::min(end, used >= 3 ? used - 3 : 0);
      m_candidatesSearched = std::max(m_candidatesSearched, searched);
      break;
    }
    // A start whose header is still coming begins a chain too: its chain
    // holds over the bytes that came.
    m_candidatesSearched = at + 1;
    if (m_frontiers.count(at)) continue;
    m_frontiers.emplace(at, m_chains.size());
    m_chains.push_back(Chain{static_cast<std::uint32_t>(at)});
  }
  // The chains advance together, the one furthest behind first, so that
  // a chain that reaches a start another one waits at joins it there: from
  // that start on they are the same chain, and the one from the later
  // start stops. Each start is so looked at once, whatever the reads.
  while (!m_frontiers.empty()) {
    const auto front = m_frontiers.begin();
    const std::uint64_t at = front->first;
    const std::size_t index = front->second;
    Chain& chain = m_chains[index];
    if (at >= used) break;  // every other chain is further on
    const Start start = FrameStartAt(data, used, at, m_receiveMarker);
    if (start == Start::kUnknown) break;
    if (start == Start::kNo) {
      chain.refused = true;
      chain.refusedAt = at;
      m_frontiers.erase(front);
      continue;
    }
    const std::uint32_t frameLength = Load32(data + at + 5);
    if (at < end) {
      // Whether it answers a probe: its command and request come first.
      const std::uint64_t came = used - at - wire::kFrameHeaderSize;
      if (frameLength >= 8 && came < 8) break;
      const std::uint32_t readable = static_cast<std::uint32_t>(std::min<std::uint64_t>(came, frameLength));
      FrameLosses::Named names;
      const bool probe =
          ReadProbeNames(data + at + wire::kFrameHeaderSize, readable, data[at + 4], frameLength, names) &&
          names.commandId == cmdGetRate && names.requestId != 0 &&
          std::find(m_probes.begin(), m_probes.end(), names.requestId) != m_probes.end();
      // The reply to a request the caller gave out an id nobody outside can
      // know proves the same.
      const bool own = !probe && m_ownCheck &&
                       ReadNames(data + at + wire::kFrameHeaderSize, readable, data[at + 4], frameLength, names) &&
                       m_ownCheck(names.commandId, names.requestId);
      if (probe || own) chain.answered = true;
    }
    const std::uint64_t next = at + wire::kFrameHeaderSize + frameLength;
    if (next == end) chain.landed = true;
    m_frontiers.erase(front);
    const auto [met, placed] = m_frontiers.emplace(next, index);
    if (placed) continue;
    Chain& other = m_chains[met->second];
    if (other.from < chain.from) {
      chain.merged = true;
    } else {
      other.merged = true;
      met->second = index;
    }
  }
}

FrameCodec::Judgement FrameCodec::Judge(const CIOBuffer& accumulator, std::uint32_t length) {
  const std::uint32_t inner = FirstInnerStart(accumulator, length);
  if (m_stallDecided && !m_stallTold && m_stallFrame == m_frontSerial) {
    // Its bytes stopped and the probe went unanswered: whoever waits under
    // the name its header gives may have lost the answer, or may still get
    // it; the frame stays in front for its rest.
    m_stallTold = true;
    const std::uint8_t* header = accumulator.GetBuffer();
    const std::uint64_t came = std::min<std::uint64_t>(accumulator.GetUsed() - wire::kFrameHeaderSize, length);
    FrameLosses::Named named;
    if (ReadNames(header + wire::kFrameHeaderSize, static_cast<std::uint32_t>(came), header[4], length, named)) {
      if (m_losses.doubtful.size() < FrameLosses::kMaxNamed)
        m_losses.doubtful.push_back(named);
      else
        ++m_losses.doubtfulUnnamed;
    }
    Log("FrameCodec: the bytes of a frame stopped " + std::to_string(came) + " bytes into its " +
        std::to_string(length) + " announced bytes and the probe went unanswered; its reply may be lost");
  }
  if (inner == 0)
    return {accumulator.GetUsed() >= std::uint64_t{wire::kFrameHeaderSize} + length ? Verdict::kWhole : Verdict::kWait};
  return JudgeHeld(accumulator, length, inner);
}

FrameCodec::Judgement FrameCodec::CutAt(std::uint64_t cover) const {
  // The first start whose chain held at least as far as `cover`: a later
  // fault on it (another frame cut short) does not make its frames before
  // that any less the line's.
  for (const Chain& chain : m_chains)
    if (!chain.merged && !(chain.refused && chain.refusedAt <= cover)) return {Verdict::kCut, chain.from};
  return {Verdict::kCut, 0};
}

bool FrameCodec::StallAnsweredAfter(const CIOBuffer& accumulator, std::uint64_t end) const {
  const std::uint8_t* data = accumulator.GetBuffer();
  const std::uint64_t used = accumulator.GetUsed();
  // The answer comes at once on a working line: a few frames behind at most.
  static constexpr int kFramesLooked = 256;
  std::uint64_t at = end;
  for (int n = 0; n < kFramesLooked && at + wire::kFrameHeaderSize + 8 <= used; ++n) {
    if (FrameStartAt(data, used, at, m_receiveMarker) != Start::kYes) return false;
    const std::uint32_t length = Load32(data + at + 5);
    FrameLosses::Named names;
    const std::uint64_t came = std::min<std::uint64_t>(used - at - wire::kFrameHeaderSize, length);
    if (ReadProbeNames(data + at + wire::kFrameHeaderSize, static_cast<std::uint32_t>(came), data[at + 4], length,
                       names) &&
        names.commandId == cmdGetRate && names.requestId == m_stallProbe)
      return true;
    at += std::uint64_t{wire::kFrameHeaderSize} + length;
  }
  return false;
}

FrameCodec::Judgement FrameCodec::JudgeHeld(const CIOBuffer& accumulator, std::uint32_t length, std::uint32_t inner) {
  const std::uint8_t* data = accumulator.GetBuffer();
  const std::uint64_t used = accumulator.GetUsed();
  const std::uint64_t end = std::uint64_t{wire::kFrameHeaderSize} + length;
  FollowChains(accumulator, length, inner);
  // A probe's reply on a chain from inside, before the announced end,
  // proves the cut: the chain that reaches one is where the stream goes on.
  for (const Chain& chain : m_chains)
    if (chain.answered) return {Verdict::kCut, chain.from};
  const bool deciding = m_decideSerial == m_frontSerial;
  const bool stalled = m_stallFrame == m_frontSerial;
  if (used < end) {
    // Its bytes stopped and the server left the probe unanswered: chains of
    // frames that hold over every byte that came show where the line went
    // on. A frame whose bytes still come keeps waiting for them.
    if (stalled && m_stallDecided) {
      const Judgement cut = CutAt(used);
      if (cut.at != 0) return cut;
    }
    // Bytes go on coming, but the probe had its time and went unanswered:
    // a header that announced far more than was ever sent takes in every
    // later frame. Frames from inside that hold over every byte that came,
    // one of them a reply the connection could get, show where the line
    // went on. A frame whose own bytes are slow to come is held that long
    // only when it is far longer than a read, and so compressed: nothing
    // in it is of anybody's choosing.
    if (deciding) {
      const Judgement cut = CutAt(used);
      if (cut.at != 0 && ChainBroughtAReply(accumulator, cut.at, used)) return cut;
    }
    m_undecided = true;
    return {};
  }
  m_heldWhole = used == end;
  Start next = FrameStartAt(data, used, end, m_receiveMarker);
  if (next == Start::kUnknown && deciding) next = Start::kYes;
  switch (next) {
    case Start::kUnknown:
      m_undecided = true;
      return {};
    case Start::kYes: {
      const std::uint8_t mode = data[4];
      if (mode != wire::kModePlain && mode != wire::kModeScrambled && mode != wire::kModeCompressed)
        return {Verdict::kWhole};  // dropped whole as it is
      // Every chain must have come as far as the announced end: one that
      // waits for a frame's first bytes before it may still end there, or
      // answer the probe.
      if (!deciding && !m_frontiers.empty() && m_frontiers.begin()->first < end) {
        m_undecided = true;
        return {};
      }
      // Its bytes stopped while a probe was out: behind a whole frame the
      // answer comes after its end. Until it did, nothing says the frame
      // was not cut; a probe that stays unanswered is the line's fault.
      if (stalled && !StallAnsweredAfter(accumulator, end)) {
        if (!deciding) {
          m_undecided = true;
          return {};
        }
        NoteLineFault();
      }
      const auto landed = std::find_if(m_chains.begin(), m_chains.end(), [](const Chain& c) { return c.landed; });
      if (landed == m_chains.end()) return {Verdict::kWhole};
      // A frame that reads as no reply the connection could get is none of
      // the server's: it was cut, and the chain filled its gap.
      if (!ReadsAsReply(accumulator, length)) return CutAt(end);
      // Content that merely looks like frames decides nothing on a line
      // that has shown no fault.
      if (!LineSuspect()) return {Verdict::kWhole};
      return {Verdict::kNeither, landed->from};
    }
    case Start::kNo:
      break;
  }
  // What follows the announced end begins no frame: this one was cut short.
  return CutAt(end);
}

bool FrameCodec::RecoverShortTail(CIOBuffer& accumulator) {
  const std::uint8_t size = m_lastTailSize;
  m_lastTailSize = 0;
  const std::uint8_t* data = accumulator.GetBuffer();
  const std::uint32_t used = accumulator.GetUsed();
  std::uint8_t marker[4];
  std::memcpy(marker, &m_receiveMarker, 4);
  if (std::memcmp(data, marker, 4) == 0) return false;
  for (std::uint8_t take = size; take >= 1; --take) {
    const std::uint8_t* tail = m_lastTail.data() + (m_lastTail.size() - take);
    std::uint8_t header[wire::kFrameHeaderSize];
    std::memcpy(header, tail, take);
    std::memcpy(header + take, data, wire::kFrameHeaderSize - take);
    if (FrameStartAt(header, wire::kFrameHeaderSize, 0, m_receiveMarker) != Start::kYes) continue;
    const std::vector<std::uint8_t> rest(data, data + used);
    accumulator.Consume(used);
    if (!accumulator.AddData(tail, take) || !accumulator.AddData(rest.data(), used)) return false;
    ResetReceive();
    NoteLineFault();
    Log("FrameCodec: the frame delivered last was " + std::to_string(take) +
        " byte(s) short; the next frame is read from its true start");
    return true;
  }
  return false;
}

CIOBuffer* FrameCodec::Decode(CIOBuffer* accumulator) {
  for (;;) {
    m_undecided = false;
    m_heldWhole = false;
    if (accumulator->GetUsed() < wire::kMinFrameBytes) return nullptr;
    if (m_lastTailSize != 0) RecoverShortTail(*accumulator);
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
    const Judgement judged = Judge(*accumulator, length);
    switch (judged.verdict) {
      case Verdict::kWait:
        return nullptr;
      case Verdict::kCut: {
        // The rest of this frame never came. What came of it may still name
        // its request.
        const std::uint32_t at = judged.at;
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
        // A frame whose request was told of its stall is not told again.
        const bool told = m_stallTold && m_stallFrame == m_frontSerial;
        LogDrop(at != 0 ? "frame cut: another frame begins " + std::to_string(came) + " bytes into its " +
                              std::to_string(length) + " announced bytes"
                        : "frame of " + std::to_string(length) + " announced bytes dropped: no frame follows it",
                hasName && !told ? &named : nullptr, told);
        if (told) NoteLineFault();
        DropFront(*accumulator, stop);
        continue;
      }
      case Verdict::kNeither: {
        // Both readings fit and nothing tells which is true: the frame and
        // each frame of the chain inside it are reported lost.
        const std::uint64_t end = std::uint64_t{wire::kFrameHeaderSize} + length;
        FrameLosses::Named named;
        const bool hasName = PayloadNames(header + wire::kFrameHeaderSize, mode, length, named);
        LogDrop("frame of " + std::to_string(length) +
                    " announced bytes dropped: on a line that showed a fault, frames from inside it end exactly where "
                    "it does, and nothing tells whether it came whole or was cut and filled",
                hasName ? &named : nullptr, true);
        for (std::uint64_t inner = judged.at; inner < end;) {
          const std::uint32_t innerLength = Load32(header + inner + 5);
          FrameLosses::Named innerNamed;
          const bool innerHasName =
              PayloadNames(header + inner + wire::kFrameHeaderSize, header[inner + 4], innerLength, innerNamed);
          LogDrop("frame of " + std::to_string(innerLength) + " bytes inside a frame of undecided bounds dropped",
                  innerHasName ? &innerNamed : nullptr, true);
          inner += std::uint64_t{wire::kFrameHeaderSize} + innerLength;
        }
        DropFront(*accumulator, static_cast<std::uint32_t>(end));
        continue;
      }
      case Verdict::kWhole:
        break;
    }
    const std::uint64_t frameSize = std::uint64_t{wire::kFrameHeaderSize} + length;
    // Its last bytes as they came, in case the bytes behind show it short.
    const std::uint8_t tail = static_cast<std::uint8_t>(std::min<std::uint32_t>(length, 3));
    std::memcpy(m_lastTail.data() + (m_lastTail.size() - tail), header + frameSize - tail, tail);

    if (mode == wire::kModeCompressed) {
      // Expanded straight from the received bytes, which leave the
      // accumulator either way: no copy of the frame first.
      std::uint8_t* block = accumulator->GetBuffer() + wire::kFrameHeaderSize;
      Unscramble(block, length);
      std::string error;
      CIOBuffer* plain = Expand(block, length, error);
      DropFront(*accumulator, static_cast<std::uint32_t>(frameSize));
      if (plain) {
        m_lastTailSize = tail;
        return plain;
      }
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
    // The frame leaves the received bytes: copied out when more came
    // behind it, with their block when it is most of them (a large reply,
    // gathered from many reads, is then never copied again). Its header
    // is left out by moving the front, which moves no byte.
    CIOBuffer* frame = accumulator->SplitFront(static_cast<std::uint32_t>(frameSize));
    if (!frame) return nullptr;
    frame->Consume(wire::kFrameHeaderSize);
    ResetReceive();
    if (CIOBuffer* payload = DecodePayload(frame, mode)) {
      m_lastTailSize = tail;
      return payload;
    }
  }
}
