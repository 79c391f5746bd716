#pragma once
// What the picture writers read of a drawing: a 24-bit device-independent
// bitmap as the memory canvas holds it. Rows run bottom-up, each pixel is
// blue, green, red, and each row is padded to a multiple of 4 bytes.
//
// PixelCanvas is a plain owner of such pixels, for pictures read from a
// file and for tests; the chart's memory canvas answers the same calls.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class PictureCanvas {
 public:
  virtual ~PictureCanvas() = default;
  virtual int width() const = 0;
  virtual int height() const = 0;
  // Row 0 is the bottom row.
  virtual const std::uint8_t* pixels() const = 0;

  // width × 3 rounded up to a multiple of 4.
  std::size_t bytesPerRow() const { return RowBytes(width()); }
  std::size_t pixelBytes() const { return bytesPerRow() * static_cast<std::size_t>(height()); }
  // The 14-byte file header: "BM", file size (pixel bytes + 54), two
  // reserved words of 0, pixel offset 54.
  virtual std::array<std::uint8_t, 14> fileHeader() const;
  // The 40-byte info header: size 40, width, height (positive: bottom-up),
  // 1 plane, 24 bits per pixel, no compression, the pixel bytes.
  virtual std::array<std::uint8_t, 40> infoHeader() const;

  static std::size_t RowBytes(int width) { return (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4; }
};

class PixelCanvas : public PictureCanvas {
 public:
  // White pixels; a size below 1 counts as 1.
  PixelCanvas(int width, int height);

  int width() const override { return m_width; }
  int height() const override { return m_height; }
  const std::uint8_t* pixels() const override { return m_pixels.data(); }
  std::uint8_t* pixels() { return m_pixels.data(); }

  // (x, y) counted from the top-left corner, as drawing counts them;
  // colours as 0xRRGGBB. Outside the canvas nothing happens (0 is read).
  void setPixel(int x, int y, std::uint32_t rgb);
  std::uint32_t pixel(int x, int y) const;
  void fillRect(int left, int top, int right, int bottom, std::uint32_t rgb);

 private:
  std::size_t offset(int x, int y) const;

  int m_width;
  int m_height;
  std::vector<std::uint8_t> m_pixels;
};
