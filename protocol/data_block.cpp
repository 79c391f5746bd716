/*
 * Allocates and fills the bytes of a block, leaving it without storage when there is nothing to
 * hold.
 */
#include "protocol/data_block.h"

#include <cstring>

DataBlock::DataBlock(const void* bytes, std::uint32_t n) {
  if (!bytes || n == 0) return;
  m_bytes.reset(new std::uint8_t[n]);
  std::memcpy(m_bytes.get(), bytes, n);
  m_length = n;
}

DataBlock::DataBlock(std::string_view text)
    : DataBlock(text.data(), static_cast<std::uint32_t>(text.size())) {}

DataBlock::DataBlock(std::uint32_t n) {
  if (n == 0) return;
  m_bytes.reset(new std::uint8_t[n]());
  m_length = n;
}

void DataBlock::SetLength(std::uint32_t n) {
  // Only the length drops; the allocation keeps its size.
  if (n < m_length) m_length = n;
}
