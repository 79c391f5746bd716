#pragma once
// FrameCodec: wraps a serialised command into a frame for sending and cuts
// whole frames out of the received byte stream.
//
//   u32 marker 0xABCDEF00 | u8 mode | u32 payload length | payload
//
// Mode 0 is plain, 1 scrambled, 4 compressed (HuffmanCodec) then scrambled.
// Payloads of more than wire::kCompressThreshold bytes are compressed. The
// codec keeps no frame state between calls (the receive state is the
// caller's accumulator buffer), only a count of dropped frames for the log.
#include <cstddef>
#include <cstdint>
#include <string>

#include "protocol/io_buffer.h"
#include "protocol/wire_constants.h"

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
  // Every drop, of a frame or of bytes outside any frame, counts in
  // Dropped(): a peer never sends either, so a reply may have been lost.
  CIOBuffer* Decode(CIOBuffer* accumulator);

  // Received frames and runs of bytes outside any frame dropped so far.
  std::uint64_t Dropped() const { return m_dropped; }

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

  // Logs why a received frame was dropped, throttled.
  void LogDrop(const std::string& what);

  std::uint64_t m_dropped = 0;  // received frames and stray byte runs dropped so far
  std::uint32_t m_receiveMarker = wire::kFrameMarker;
  std::uint32_t m_sendMarker = wire::kFrameMarker;
};
