#pragma once
// Pictures the picture tests draw and read back.
#include <gif_lib.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "chart/picture/picture_canvas.h"

namespace picturetest {

// A chart-like picture: white ground, grey grid, green and red candles,
// a blue line with some in-between shades where it steps.
PixelCanvas ChartLike(int width, int height);

// A picture of the given colours (0xRRGGBB), each in a block of 3 × 2
// pixels, row after row.
PixelCanvas Blocks(const std::vector<std::uint32_t>& colors, int perRow);

struct DecodedGif {
  int width = 0, height = 0;
  bool interlaced = false;
  std::vector<std::uint32_t> palette;  // 0xRRGGBB
  std::vector<std::uint8_t> indexes;   // top row first
};
// Read back with giflib; empty palette when it could not be read.
DecodedGif ReadGif(const std::filesystem::path& path);

struct JpegInfo {
  bool read = false;
  bool progressive = true;
  bool baseline = false;  // a SOF0 marker and no progressive one
  bool tablesAllOne = false;
  int width = 0, height = 0, components = 0;
  std::vector<std::uint8_t> rgb;  // top row first
};
// Decoded with libjpeg; read is false when it could not be.
JpegInfo ReadJpeg(const std::string& bytes);
// The mean absolute error per channel of a decoded JPEG against 0xRRGGBB
// pixels given by `pixel(x, y)`.
template <class Pixel>
std::array<double, 3> MeanError(const JpegInfo& jpeg, Pixel pixel) {
  std::array<double, 3> error{};
  for (int y = 0; y < jpeg.height; ++y)
    for (int x = 0; x < jpeg.width; ++x) {
      const std::uint32_t want = pixel(x, y);
      const std::uint8_t* got = &jpeg.rgb[(static_cast<std::size_t>(y) * jpeg.width + x) * 3];
      for (int c = 0; c < 3; ++c)
        error[static_cast<std::size_t>(c)] += std::abs(int(got[c]) - int((want >> (16 - 8 * c)) & 0xff));
    }
  for (double& e : error) e /= static_cast<double>(jpeg.width) * jpeg.height;
  return error;
}

std::string ReadFile(const std::filesystem::path& path);
// The files in a folder.
std::vector<std::string> Listing(const std::filesystem::path& dir);

}  // namespace picturetest
