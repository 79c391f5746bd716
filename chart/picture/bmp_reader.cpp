/*
 * Checks a BMP's headers, then copies its rows into a new canvas; the file variant loads all bytes
 * first and puts the path before any error.
 */
#include "chart/picture/bmp_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// Reads a little-endian number from its highest byte down: 36 00 00 00 in hex gives 54. The caller
// makes sure the bytes exist.
std::uint32_t Le(std::string_view b, std::size_t at, int size) {
  std::uint32_t v = 0;
  for (int i = size - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}

}  // namespace

std::optional<PixelCanvas> ReadBmp24(std::string_view b, std::string& error) {
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') {
    error = "not a BMP file";
    return std::nullopt;
  }
  const std::uint32_t offset = Le(b, 10, 4);
  const std::uint32_t infoSize = Le(b, 14, 4);
  const auto width = static_cast<std::int32_t>(Le(b, 18, 4));
  const auto height = static_cast<std::int32_t>(Le(b, 22, 4));
  const std::uint32_t bits = Le(b, 28, 2);
  const std::uint32_t compression = Le(b, 30, 4);
  if (infoSize < 40 || bits != 24 || compression != 0) {
    error = "only uncompressed 24-bit BMP files are read";
    return std::nullopt;
  }
  // INT32_MIN is refused because its 2147483648 rows would not fit the int the canvas takes.
  if (width <= 0 || height == 0 || height == INT32_MIN) {
    error = "the BMP file has no pixels";
    return std::nullopt;
  }
  const std::size_t rows = static_cast<std::size_t>(height < 0 ? -static_cast<std::int64_t>(height) : height);
  const std::size_t stride = PictureCanvas::RowBytes(width);
  // The offset test comes first so that the subtraction cannot wrap, and dividing avoids a rows
  // times stride product that might overflow. A positive width makes the stride at least 4.
  if (offset > b.size() || (b.size() - offset) / stride < rows) {
    error = "the BMP file ends before its last row";
    return std::nullopt;
  }
  PixelCanvas canvas(width, static_cast<int>(rows));
  for (std::size_t y = 0; y < rows; ++y) {
    // A negative height stores the rows top-down.
    const std::size_t from = height < 0 ? rows - 1 - y : y;
    // File and canvas share the row padding and the blue, green, red order, so whole rows can be
    // copied.
    std::memcpy(canvas.pixels() + y * stride, b.data() + offset + from * stride, stride);
  }
  return canvas;
}

std::optional<PixelCanvas> ReadBmp24File(const std::filesystem::path& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path.string();
    return std::nullopt;
  }
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto canvas = ReadBmp24(bytes, error);
  if (!canvas) error = path.string() + ": " + error;
  return canvas;
}
