#pragma once
// Helpers of the protocol tests: byte strings, buffers and the log lines a
// step wrote.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "protocol/io_buffer.h"
#include "tests/support/test_support.h"

namespace prototest {

using Bytes = std::vector<std::uint8_t>;

Bytes FromHex(const std::string& hex);
std::string ToHex(const Bytes& bytes);
Bytes BufferBytes(const CIOBuffer& buffer);
// A new buffer holding the bytes (read position 0), released at scope end.
CIOBufferHolder MakeBuffer(const Bytes& bytes);
Bytes Concat(std::initializer_list<Bytes> parts);
template <typename T>
Bytes ImageOf(const T& value) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(&value);
  return Bytes(p, p + sizeof(T));
}
Bytes U32(std::uint32_t v);
// Pseudo-random bytes of a fixed seed.
Bytes RandomBytes(std::size_t n, std::uint32_t seed, int distinct = 256);

// Sends the diagnostic log to a fresh file for the life of the object.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  std::string Text() const;

 private:
  testsupport::TempDir m_dir;
  std::filesystem::path m_path;
};

// A second, independent encoder of the compressed block: equal counts stand
// in descending value order (the product's coder puts them ascending) and
// the stream is written bit by bit.
Bytes CompressWithOtherTieOrder(const Bytes& data);

}  // namespace prototest
