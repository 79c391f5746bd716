#pragma once
// DataBlock: the unit of one socket send or receive. It owns its bytes.
#include <cstdint>
#include <memory>
#include <string_view>

class DataBlock {
 public:
  DataBlock() = default;
  // A copy of n bytes; an empty block when the pointer is null or n is 0.
  DataBlock(const void* bytes, std::uint32_t n);
  // The characters of a text, without a terminator.
  explicit DataBlock(std::string_view text);
  // n zero bytes.
  explicit DataBlock(std::uint32_t n);

  DataBlock(const DataBlock&) = delete;
  DataBlock& operator=(const DataBlock&) = delete;
  DataBlock(DataBlock&&) noexcept = default;
  DataBlock& operator=(DataBlock&&) noexcept = default;

  std::uint32_t Length() const { return m_length; }
  std::uint8_t* Bytes() { return m_bytes.get(); }
  const std::uint8_t* Bytes() const { return m_bytes.get(); }
  // Shortens the block to the first n bytes (a receive that got fewer bytes
  // than it asked for); a larger n changes nothing.
  void SetLength(std::uint32_t n);

 private:
  std::uint32_t m_length = 0;
  std::unique_ptr<std::uint8_t[]> m_bytes;
};
