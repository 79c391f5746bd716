#pragma once
// An off-screen 24-bit drawing surface: a device context of the same
// backend as a reference one, of a fixed size, with the two headers of a BMP
// file ready, so that its pixels can be copied to a window (blitTo) or
// written as a picture file (bits() after headerBytes()).
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gdi/dc.h"

namespace platform::gdi {

struct BitmapFileHeader {
  std::uint16_t type = 19778;  // "BM"
  std::uint32_t size = 0;      // 54 + image size
  std::uint16_t reserved1 = 0;
  std::uint16_t reserved2 = 0;
  std::uint32_t offBits = 54;
};

struct BitmapInfoHeader {
  std::uint32_t size = 40;
  std::int32_t width = 0;
  std::int32_t height = 0;  // positive: rows bottom-up
  std::uint16_t planes = 1;
  std::uint16_t bitCount = 24;
  std::uint32_t compression = 0;
  std::uint32_t sizeImage = 0;
  std::int32_t xPelsPerMeter = 0;
  std::int32_t yPelsPerMeter = 0;
  std::uint32_t clrUsed = 0;
  std::uint32_t clrImportant = 0;
};

class MemoryCanvas {
 public:
  // Not filled: a fresh surface is black.
  MemoryCanvas(const Dc& reference, int width, int height);
  // Filled with the brush, which stays selected.
  MemoryCanvas(const Dc& reference, int width, int height, const HBRUSH& brush);
  virtual ~MemoryCanvas();
  MemoryCanvas(const MemoryCanvas&) = delete;
  MemoryCanvas& operator=(const MemoryCanvas&) = delete;

  Dc& dc() { return *m_dc; }
  const Dc& dc() const { return *m_dc; }
  int width() const { return m_width; }
  int height() const { return m_height; }

  // Fills the whole surface with the brush; `fill` also leaves it selected.
  void fillRect(const HBRUSH& brush);
  void fill(const HBRUSH& brush);
  // Copies the whole surface to (x, y) of the target.
  void blitTo(Dc& target, int x, int y) const;

  // ((24 x width + 31) / 32) x 4 bytes per row; rows x height in all.
  int rowBytes() const { return ((24 * m_width + 31) >> 5) * 4; }
  int imageSize() const { return rowBytes() * m_height; }
  const BitmapFileHeader& fileHeader() const { return m_fileHeader; }
  const BitmapInfoHeader& info() const { return m_info; }
  // The 54 bytes of both headers as a BMP file stores them (little-endian).
  std::vector<std::uint8_t> headerBytes() const;
  // The pixels: 24-bit BGR rows, bottom row first, each padded to
  // rowBytes().
  std::vector<std::uint8_t> bits() const;

 private:
  int m_width;
  int m_height;
  std::unique_ptr<Dc> m_dc;
  BitmapFileHeader m_fileHeader;
  BitmapInfoHeader m_info;
};

// The owner of one drawing object that remembers what it displaced when it
// was selected, so it can be put back.
class GdiObjectHolder {
 public:
  virtual ~GdiObjectHolder() = default;
  // With an object: selects it and remembers the displaced one (true).
  // Without: remembers none and changes nothing (false).
  bool select(Dc& dc);
  // Puts the displaced object back and forgets it (true); false when
  // nothing was displaced.
  bool restore(Dc& dc);
  const HGDIOBJ& handle() const { return m_handle; }

 protected:
  HGDIOBJ m_handle;
  HGDIOBJ m_displaced;
};

class GdiFont : public GdiObjectHolder {
 public:
  GdiFont() = default;
  GdiFont(int height, int width, int weight, const std::string& face) { create(height, width, weight, face); }
  // Not italic, underlined or struck out; the Russian character set.
  void create(int height, int width, int weight, const std::string& face);
  HFONT font() const { return AsFont(m_handle); }
};

class GdiPen : public GdiObjectHolder {
 public:
  void create(COLORREF color, int width, int style);
  HPEN pen() const { return AsPen(m_handle); }
};

}  // namespace platform::gdi
