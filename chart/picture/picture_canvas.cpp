/*
 * Supplies the two BMP headers for a bottom-up 24-bit picture and a canvas that owns such pixels.
 * Drawing calls count y from the top, and offset() is the one place that turns this into the
 * stored row order.
 */
#include "chart/picture/picture_canvas.h"

#include <algorithm>

namespace {

// Stores the low byte first, as BMP fields require, whatever the machine's own byte order.
void Put16(std::uint8_t* at, std::uint32_t v) {
  at[0] = static_cast<std::uint8_t>(v);
  at[1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::uint8_t* at, std::uint32_t v) {
  Put16(at, v);
  Put16(at + 2, v >> 16);
}

}  // namespace

std::array<std::uint8_t, 14> PictureCanvas::fileHeader() const {
  std::array<std::uint8_t, 14> h{};
  h[0] = 'B';
  h[1] = 'M';
  Put32(&h[2], static_cast<std::uint32_t>(pixelBytes() + 54));
  Put32(&h[10], 54);
  return h;
}

std::array<std::uint8_t, 40> PictureCanvas::infoHeader() const {
  std::array<std::uint8_t, 40> h{};
  Put32(&h[0], 40);
  Put32(&h[4], static_cast<std::uint32_t>(width()));
  Put32(&h[8], static_cast<std::uint32_t>(height()));
  Put16(&h[12], 1);
  Put16(&h[14], 24);
  Put32(&h[20], static_cast<std::uint32_t>(pixelBytes()));
  return h;
}

// The buffer size uses the clamped members, so they must stay declared before m_pixels.
PixelCanvas::PixelCanvas(int width, int height)
    : m_width(std::max(width, 1)),
      m_height(std::max(height, 1)),
      m_pixels(RowBytes(m_width) * static_cast<std::size_t>(m_height), 0) {
  // White pixels, zero padding.
  for (int y = 0; y < m_height; ++y) std::fill_n(&m_pixels[offset(0, y)], static_cast<std::size_t>(m_width) * 3, 0xff);
}

// Expects a point inside the canvas. On a canvas 3 wide and 2 high, rows take 12 bytes and (1, 0)
// lies at 12 + 3 = 15.
std::size_t PixelCanvas::offset(int x, int y) const {
  return bytesPerRow() * static_cast<std::size_t>(m_height - 1 - y) + static_cast<std::size_t>(x) * 3;
}

void PixelCanvas::setPixel(int x, int y, std::uint32_t rgb) {
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return;
  std::uint8_t* p = &m_pixels[offset(x, y)];
  p[0] = static_cast<std::uint8_t>(rgb);
  p[1] = static_cast<std::uint8_t>(rgb >> 8);
  p[2] = static_cast<std::uint8_t>(rgb >> 16);
}

std::uint32_t PixelCanvas::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return 0;
  const std::uint8_t* p = &m_pixels[offset(x, y)];
  return static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[0];
}

void PixelCanvas::fillRect(int left, int top, int right, int bottom, std::uint32_t rgb) {
  // Clipping the bounds first keeps the loops short for a huge rectangle; right and bottom are
  // exclusive, and an inverted rectangle paints nothing.
  for (int y = std::max(top, 0); y < std::min(bottom, m_height); ++y)
    for (int x = std::max(left, 0); x < std::min(right, m_width); ++x) setPixel(x, y, rgb);
}
