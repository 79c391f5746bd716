#pragma once
// Pictures the picture tests draw and read back.
#include <gif_lib.h>

#include <cstdint>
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

std::string ReadFile(const std::filesystem::path& path);
// The files in a folder.
std::vector<std::string> Listing(const std::filesystem::path& dir);

}  // namespace picturetest
