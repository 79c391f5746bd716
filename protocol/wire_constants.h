#pragma once
// Values both ends of a connection must agree on: the terminal and the local
// dealing server include this one header, so they cannot drift apart.
#include <cstdint>

namespace wire {

// Every frame starts with this word, little-endian (00 EF CD AB on the wire).
inline constexpr std::uint32_t kFrameMarker = 0xABCDEF00u;

// Marker, mode byte and 32-bit payload length.
inline constexpr std::uint32_t kFrameHeaderSize = 9;

// The decoder looks at the received bytes only once this many are there.
inline constexpr std::uint32_t kMinFrameBytes = 10;

// Frame modes.
inline constexpr std::uint8_t kModePlain = 0;
inline constexpr std::uint8_t kModeScrambled = 1;
inline constexpr std::uint8_t kModeAuto = 2;        // asked of the encoder: compress when worthwhile
inline constexpr std::uint8_t kModeCompressed = 4;  // compressed, then scrambled

// Payloads longer than this are compressed before they are scrambled.
inline constexpr std::uint32_t kCompressThreshold = 100;

// The two scrambling bytes. Changing either breaks every peer built with the
// old values.
inline constexpr std::uint8_t kFirstScrambleConstant = 0x5C;
inline constexpr std::uint8_t kSecondScrambleConstant = 0xA3;

// The largest payload either end accepts, as it stands in a frame and once
// expanded. Bar histories and table replies stay far below it; anything
// larger is a damaged or hostile stream and is dropped, so one frame can never
// make a peer allocate without bound.
inline constexpr std::uint32_t kMaxPayloadSize = 64u << 20;

// Size of the command header in front of every payload.
inline constexpr std::uint32_t kCommandHeaderSize = 20;

}  // namespace wire
