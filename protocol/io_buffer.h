#pragma once
// CIOBuffer: the byte buffer of the wire protocol. Commands are serialised
// into one, the frame codec wraps and cuts them, the connection accumulates
// received bytes in one and the record readers read from one.
//
// Values are appended and read as little-endian memory images; texts are
// NUL-terminated and travel in windows-1251 (the text helpers convert from
// and to UTF-8). Reading past the end throws SOCKETSERVER::CException and
// consumes nothing.
//
// A buffer is reference counted: it is created with `new` holding one
// reference and destroyed only by the Release() that drops the last one.
//
// Removing bytes from the front (Consume, SplitFront) moves nothing: the
// used bytes then begin further into the block, and the rest is moved to
// the block's start only when an append needs the room behind it. So a
// reader that takes thousands of frames off the front of one large read
// pays for each frame's own bytes, never again for the bytes behind it;
// and a frame that is most of what came takes the block with it.
#include <atomic>
#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "foundation/socket_exception.h"

static_assert(std::endian::native == std::endian::little,
              "the wire protocol copies little-endian memory images");

// A length-prefixed run of bytes inside some payloads: u32 length, then the
// bytes.
struct ByteBlock {
  std::vector<std::uint8_t> bytes;

  std::uint32_t Length() const { return static_cast<std::uint32_t>(bytes.size()); }
  const std::uint8_t* Data() const { return bytes.empty() ? nullptr : bytes.data(); }
};

class CIOBuffer {
 public:
  // Block sizes are whole pages of this many bytes.
  static constexpr std::uint32_t kPageSize = 4096;
  // The most a buffer holds; growth past it fails (so that size arithmetic
  // on 32 bits can never wrap).
  static constexpr std::uint32_t kMaxUsed = 0x7FFFF000u;

  CIOBuffer();
  CIOBuffer(const CIOBuffer&) = delete;
  CIOBuffer& operator=(const CIOBuffer&) = delete;

  // Gets the first block when there is none yet; true when one exists.
  bool Allocate(std::uint32_t size);

  void AddRef();
  // Drops one reference and deletes the buffer with the last one. Throws when
  // the count is already 0.
  void Release();
  std::int32_t GetRefCount() const { return m_ref.load(); }

  // --- appending: false only when the block could not grow (nothing is
  // appended then) ---
  bool Reserve(std::uint32_t n);
  bool AddData(const void* data, std::uint32_t n);
  template <typename T>
    requires(std::is_trivially_copyable_v<T> && !std::is_pointer_v<T>)
  bool AddData(const T& value) {
    return AddData(&value, static_cast<std::uint32_t>(sizeof(T)));
  }
  bool AddByte(std::uint8_t value) { return AddData(&value, 1); }
  // Appends the UTF-8 text in windows-1251 followed by one NUL byte.
  bool AddString(std::string_view utf8);
  // Appends bytes already in wire form followed by one NUL byte.
  bool AddRawString(std::string_view bytes);
  bool AddBlock(const ByteBlock& block);
  // Makes n more bytes part of the used data and returns where they start
  // (their content is unspecified), or null when the block cannot grow.
  std::uint8_t* Extend(std::uint32_t n);

  // --- reading: each returns true or throws ---
  bool GetData(void* destination, std::uint32_t n);
  template <typename T>
    requires(std::is_trivially_copyable_v<T> && !std::is_pointer_v<T>)
  bool GetData(T& value) {
    return GetData(&value, static_cast<std::uint32_t>(sizeof(T)));
  }
  // The NUL-terminated windows-1251 text at the read position, as UTF-8.
  bool GetData(std::string& utf8);
  // The same text as it stands on the wire.
  bool GetRawString(std::string& bytes);
  // Reads a length and that many bytes. A zero length gives an empty block
  // and false (not an error: the caller goes on).
  bool GetBlock(ByteBlock& block);

  // --- shape ---
  // The first used byte (null when there is no block).
  std::uint8_t* GetBuffer() { return Begin(); }
  const std::uint8_t* GetBuffer() const { return Begin(); }
  std::uint32_t GetUsed() const { return m_used; }
  // The block's size in bytes.
  std::uint32_t GetCapacity() const { return m_capacity; }
  std::uint32_t GetReadPosition() const { return m_read; }
  std::uint32_t GetRemaining() const { return m_used - m_read; }
  const std::uint8_t* GetReadPointer() const { return Begin() + m_read; }

  // Removes the first n bytes; the read position moves back with them (not
  // below 0). Moves no byte: pointers to the bytes that stay remain valid
  // until the next append.
  void Consume(std::uint32_t n);
  // A new buffer with the first n bytes, which leave this buffer; this
  // buffer's read position is not touched. The smaller part is copied: when
  // the n bytes are the larger part (and at least a page), the block goes
  // with them and the bytes behind move to a block of their own, so that
  // pointers into this buffer are then no longer valid. Null when no memory.
  CIOBuffer* SplitFront(std::uint32_t n);
  // A new buffer with a copy of the used bytes, read position 0.
  CIOBuffer* Clone() const;

  // A frame mode fixed in advance for this buffer (0: the encoder chooses).
  std::uint8_t GetFrameMode() const { return m_frameMode; }
  void SetFrameMode(std::uint8_t mode) { m_frameMode = mode; }

  // Throws the buffer's shortage exception unless n unread bytes remain.
  void Require(std::uint64_t n) const;

 private:
  ~CIOBuffer();
  void FreeBlock();
  // Trades blocks and their used bytes with `other` (read positions stay).
  void SwapBlock(CIOBuffer& other);
  std::uint8_t* Begin() { return m_data ? m_data + m_front : nullptr; }
  const std::uint8_t* Begin() const { return m_data ? m_data + m_front : nullptr; }
  // The end of the used bytes, where appends go.
  std::uint8_t* End() { return m_data + m_front + m_used; }

  std::uint8_t m_frameMode = 0;
  std::atomic<std::int32_t> m_ref{1};
  std::uint32_t m_capacity = 0;  // bytes of the block
  std::uint32_t m_front = 0;     // bytes consumed at the block's start and not yet reused
  std::uint32_t m_used = 0;      // bytes from m_front on
  std::uint32_t m_read = 0;      // from m_front
  std::uint8_t* m_data = nullptr;
};

// Releases a buffer at the end of a scope (for code that must not leak a
// reference when it returns early or throws).
struct CIOBufferRelease {
  void operator()(CIOBuffer* buffer) const { buffer->Release(); }
};
using CIOBufferHolder = std::unique_ptr<CIOBuffer, CIOBufferRelease>;
