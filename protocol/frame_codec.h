#pragma once
// FrameCodec: wraps a serialised command into a frame for sending and cuts
// whole frames out of the received byte stream.
//
//   u32 marker 0xABCDEF00 | u8 mode | u32 payload length | payload
//
// Mode 0 is plain, 1 scrambled, 4 compressed (HuffmanCodec) then scrambled.
// Payloads of more than wire::kCompressThreshold bytes are compressed. The
// received bytes live in the caller's accumulator buffer; the codec keeps
// only how far the front frame's bytes were already searched for a cut
// (so that a large frame arriving in many pieces is searched once) and what
// it dropped since the caller last asked (TakeLosses).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/io_buffer.h"
#include "protocol/wire_constants.h"

// What the decoder dropped since it was last asked: frames it could not
// decode or that were cut short, and runs of bytes outside any frame. A peer
// never sends either, so each may have been somebody's reply.
struct FrameLosses {
  // A lost frame whose command header came far enough to name the command
  // and the request it answered (the bytes as they came: the reader checks
  // they make sense).
  struct Named {
    std::uint32_t commandId = 0;
    std::uint32_t requestId = 0;
  };
  // At most this many named losses are kept between two takes; further ones
  // count as unnamed, so a hostile stream cannot grow the list.
  static constexpr std::size_t kMaxNamed = 64;

  std::vector<Named> named;
  std::uint64_t unnamed = 0;  // losses that name no request

  bool empty() const { return named.empty() && unnamed == 0; }
  std::uint64_t total() const { return unnamed + named.size(); }
};

class FrameCodec {
 public:
  FrameCodec() = default;

  // Frames a payload: prepares it (PreparePayload with mode 2), then writes
  // the header and the prepared bytes into a new buffer. Always releases
  // `payload`. Null (with a log line) when the payload is above the payload
  // limit or memory runs out.
  CIOBuffer* Encode(CIOBuffer* payload);

  // Cuts the next whole frame off the front of the accumulator and returns
  // its decoded payload, or null when no whole frame is there yet. Bytes in
  // front of a marker are dropped. A frame that cannot be decoded (unknown
  // mode, announced length above the limit, damaged compressed data) is
  // dropped with a log line and the next one is tried, so a bad frame never
  // reaches the caller and never stalls the stream. Call again until null.
  //
  // A frame that was cut short on its way (the rest of its bytes never
  // came) is recognised by the next frame beginning inside the bytes it
  // announced: a marker there followed by a plausible header (a mode a peer
  // sends and a length a command fits in). The cut frame is dropped and the
  // frames after it are decoded, never swallowed into its payload. When such
  // a marker's header has not all arrived yet, nothing is returned until it
  // has, even if the front frame looks complete.
  //
  // Every drop, of a frame or of bytes outside any frame, counts in
  // Dropped() and is reported once by TakeLosses().
  CIOBuffer* Decode(CIOBuffer* accumulator);

  // Received frames and runs of bytes outside any frame dropped so far.
  std::uint64_t Dropped() const { return m_dropped; }
  // The losses since the last call (and forgets them). A cut frame of mode 0
  // or 1 of which at least 8 payload bytes came, and a frame of an unknown
  // mode read as mode 1, name the command and request of their header.
  FrameLosses TakeLosses();
  // Forgets what is known of the front frame: for a caller that starts a new
  // accumulator.
  void ResetReceive() { m_scanned = 0; }

  // Scrambles (mode 1) or compresses and scrambles (mode 4) a payload for
  // sending. `mode` in: 2 to let the size decide; out: the mode chosen. A
  // buffer with a preset frame mode is returned as it is under that mode.
  // Releases `payload` unless it is returned; null when memory runs out.
  CIOBuffer* PreparePayload(CIOBuffer* payload, std::uint8_t& mode);

  // Reverses PreparePayload for a received payload of the given mode.
  // Releases `payload` unless it is returned; null (with a log line) for an
  // unknown mode or a damaged compressed payload.
  CIOBuffer* DecodePayload(CIOBuffer* payload, std::uint8_t mode);

  // XORs each whole pair of bytes with the two scrambling constants mixed
  // with the low 16 bits of the length; an odd last byte is left as it is.
  // Its own inverse.
  static void Scramble(std::uint8_t* bytes, std::uint32_t length);
  static void Unscramble(std::uint8_t* bytes, std::uint32_t length) { Scramble(bytes, length); }

  // The longest expansion accepted from a compressed block of one byte
  // value, which carries no code bits.
  static constexpr std::uint32_t kMaxOneValueExpansion = 64u << 10;

  // False (with the reason) when a compressed block announces more bytes
  // than its code bits can produce, so that a small hostile frame cannot
  // make the receiver allocate and fill megabytes. Checked before any
  // decoding; a block too short to say is left to the decoder to refuse.
  static bool ExpansionPossible(const std::uint8_t* block, std::size_t size, std::string* error = nullptr);

 private:
  static constexpr std::uint64_t kDropsLoggedInFull = 20;
  static constexpr std::uint64_t kDropCountEvery = 10000;

  enum class Cut { kNone, kWait, kFound };

  // Logs why a received frame was dropped, throttled, and records the loss
  // (`named`: the command and request its header named, if any).
  void LogDrop(const std::string& what, const FrameLosses::Named* named = nullptr);
  // Looks for the start of another frame inside the bytes the front frame
  // (announcing `length` bytes) covers; `at` takes its offset when found.
  Cut FindCut(const CIOBuffer& accumulator, std::uint32_t length, std::uint32_t& at);

  std::uint64_t m_dropped = 0;  // received frames and stray byte runs dropped so far
  FrameLosses m_losses;         // since the last TakeLosses
  // How far the front frame's bytes were searched for a cut: every offset
  // below it that a marker could begin at was looked at. 0: not yet. Valid
  // for the accumulator and front frame it was found for.
  std::uint32_t m_scanned = 0;
  const CIOBuffer* m_scanAccumulator = nullptr;
  std::uint32_t m_scanLength = 0;
  std::uint32_t m_receiveMarker = wire::kFrameMarker;
  std::uint32_t m_sendMarker = wire::kFrameMarker;
};
