/*
 * Keeps a byte queue in one heap block: appends go behind the used bytes, reads advance a separate
 * position, and removal from the front shifts offsets. Appends get their room from Reserve before
 * they write, so a failed growth leaves the contents as they were. A read that runs short throws
 * with the position where it was, so it can be repeated once more bytes are appended. Changes to
 * the offsets must keep m_front + m_used <= m_capacity and m_read <= m_used.
 */
#include "protocol/io_buffer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "foundation/log.h"
#include "platform/text/text.h"

namespace {

constexpr const char* kWhereGet = "CIOBuffer::GetData";
constexpr const char* kShortage = "Not enough data in buffer";

// The nothrow form turns an exhausted heap into null, which Allocate and Reserve report as false.
std::uint8_t* NewBlock(std::uint32_t size) { return new (std::nothrow) std::uint8_t[size]; }

}  // namespace

CIOBuffer::CIOBuffer() { Allocate(kPageSize); }

CIOBuffer::~CIOBuffer() { FreeBlock(); }

void CIOBuffer::FreeBlock() {
  delete[] m_data;
  m_data = nullptr;
  m_capacity = m_front = m_used = m_read = 0;
}

bool CIOBuffer::Allocate(std::uint32_t size) {
  if (m_data) return true;
  std::uint8_t* block = NewBlock(size);
  if (!block) return false;
  m_data = block;
  m_capacity = size;
  m_front = m_used = m_read = 0;
  return true;
}

void CIOBuffer::AddRef() { m_ref.fetch_add(1); }

void CIOBuffer::Release() {
  if (m_ref.load() == 0) throw SOCKETSERVER::CException("CIOBuffer::Release()", "m_ref is already 0");
  // fetch_sub returns the count before the decrement, so 1 marks the caller that dropped the last
  // reference. No member may be touched after the delete.
  if (m_ref.fetch_sub(1) == 1) delete this;
}

bool CIOBuffer::Reserve(std::uint32_t n) {
  // Summed in 64 bits, because m_used + n could wrap in 32 and pass for a small need.
  const std::uint64_t needed = std::uint64_t{m_used} + n;
  if (m_data && m_front + needed <= m_capacity) return true;
  if (m_data && needed <= m_capacity) {
    // The room is there once the consumed front is reused. The bytes moved
    // are those left unconsumed, which stay until they are consumed: each
    // moves once however many appends follow.
    if (m_used) std::memmove(m_data, m_data + m_front, m_used);
    m_front = 0;
    return true;
  }
  if (needed > kMaxUsed) {
    Log("Memory ERROR! Expand buffer VirtualAlloc");
    return false;
  }
  // At least twice what is needed, rounded up past the next page boundary.
  const std::uint64_t pages = needed * 2 / kPageSize + 1;
  // A need of 5000 bytes gives 10000 / 4096 + 1 = 3 pages, or 12288 bytes. At kMaxUsed the size is
  // 0xFFFFF000, so the cast loses nothing.
  const auto size = static_cast<std::uint32_t>(pages * kPageSize);
  std::uint8_t* block = NewBlock(size);
  if (!block) {
    Log("Memory ERROR! Expand buffer VirtualAlloc");
    return false;
  }
  if (m_used) std::memcpy(block, m_data + m_front, m_used);
  delete[] m_data;
  m_data = block;
  m_capacity = size;
  m_front = 0;
  return true;
}

bool CIOBuffer::AddData(const void* data, std::uint32_t n) {
  if (n == 0) return true;
  if (!Reserve(n)) return false;
  std::memcpy(End(), data, n);
  m_used += n;
  return true;
}

std::uint8_t* CIOBuffer::Extend(std::uint32_t n) {
  if (!Reserve(n)) return nullptr;
  std::uint8_t* start = End();
  m_used += n;
  return start;
}

bool CIOBuffer::AddRawString(std::string_view bytes) {
  // Equality is refused too, because the NUL takes one byte more.
  if (bytes.size() >= kMaxUsed) return false;
  const auto length = static_cast<std::uint32_t>(bytes.size());
  if (!Reserve(length + 1)) return false;
  std::uint8_t* end = End();
  if (length) std::memcpy(end, bytes.data(), length);
  end[length] = 0;
  m_used += length + 1;
  return true;
}

bool CIOBuffer::AddString(std::string_view utf8) { return AddRawString(platform::text::ToCp1251(utf8)); }

bool CIOBuffer::AddBlock(const ByteBlock& block) {
  const std::uint32_t length = block.Length();
  // One reservation covers the length and the bytes, so neither append below can fail and leave a
  // lone length behind. The first test keeps 4 + length from wrapping.
  if (length > kMaxUsed - 4 || !Reserve(4 + length)) return false;
  AddData(length);
  return AddData(block.Data(), length);
}

void CIOBuffer::Require(std::uint64_t n) const {
  if (n > GetRemaining()) throw SOCKETSERVER::CException(kWhereGet, kShortage);
}

bool CIOBuffer::GetData(void* destination, std::uint32_t n) {
  Require(n);
  if (n == 0) return true;
  std::memcpy(destination, GetReadPointer(), n);
  m_read += n;
  return true;
}

bool CIOBuffer::GetRawString(std::string& bytes) {
  const std::uint8_t* start = GetReadPointer();
  const auto* nul = static_cast<const std::uint8_t*>(std::memchr(start, 0, GetRemaining()));
  if (!nul) throw SOCKETSERVER::CException(kWhereGet, "String greater than buffer. Not enough data in buffer");
  bytes.assign(reinterpret_cast<const char*>(start), static_cast<std::size_t>(nul - start));
  m_read += static_cast<std::uint32_t>(nul - start) + 1;
  return true;
}

bool CIOBuffer::GetData(std::string& utf8) {
  std::string bytes;
  GetRawString(bytes);
  utf8 = platform::text::FromCp1251(bytes);
  return true;
}

bool CIOBuffer::GetBlock(ByteBlock& block) {
  std::uint32_t length = 0;
  GetData(length);
  block.bytes.clear();
  if (length == 0) return false;
  // The length comes from the wire: the bytes must be there before anything
  // is allocated for them.
  if (length > GetRemaining()) {
    // Steps back over the length just read, so a later call starts at the same block again.
    m_read -= 4;
    throw SOCKETSERVER::CException(kWhereGet, kShortage);
  }
  block.bytes.assign(GetReadPointer(), GetReadPointer() + length);
  m_read += length;
  return true;
}

void CIOBuffer::Consume(std::uint32_t n) {
  n = std::min(n, m_used);
  if (n == 0) return;
  m_used -= n;
  // With nothing left the next append starts at the block's start again.
  m_front = m_used ? m_front + n : 0;
  // With 30 bytes read, consuming 50 gives 0 instead of a wrapped unsigned value.
  m_read = m_read > n ? m_read - n : 0;
}

void CIOBuffer::SwapBlock(CIOBuffer& other) {
  std::swap(m_data, other.m_data);
  std::swap(m_capacity, other.m_capacity);
  std::swap(m_front, other.m_front);
  std::swap(m_used, other.m_used);
}

CIOBuffer* CIOBuffer::SplitFront(std::uint32_t n) {
  n = std::min(n, m_used);
  const std::uint32_t rest = m_used - n;
  const std::uint32_t read = m_read;
  CIOBufferHolder front(new CIOBuffer);
  if (n >= kPageSize && n > rest) {
    // The larger part keeps the block and the smaller one is copied: a
    // frame that is most of what came leaves without a copy of it.
    CIOBufferHolder behind(new CIOBuffer);
    // Copied before any swap, so a failure here leaves this buffer unchanged.
    if (!behind->AddData(Begin() + n, rest)) return nullptr;
    // Of 10000 used bytes with n = 9000, front takes the block and is cut to 9000, and this buffer
    // takes the copied last 1000. The holder behind ends up with front's unused first block and
    // frees it.
    front->SwapBlock(*this);
    front->m_used = n;
    SwapBlock(*behind);
  } else {
    if (!front->AddData(Begin(), n)) return nullptr;
    Consume(n);
  }
  // Undoes the shift Consume made, but caps the position at the bytes left: GetRemaining would
  // wrap if m_read passed m_used.
  m_read = std::min(read, m_used);
  return front.release();
}

CIOBuffer* CIOBuffer::Clone() const {
  CIOBufferHolder copy(new CIOBuffer);
  if (!copy->AddData(Begin(), m_used)) return nullptr;
  return copy.release();
}
