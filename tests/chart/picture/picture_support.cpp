/*
 * Draws repeatable pictures from integer arithmetic, and turns written GIF and JPEG output back
 * into plain structs that tests can compare pixel by pixel. Both decoders report failure through
 * the value they return: an empty palette for the GIF, read left false for the JPEG. ReadJpeg
 * takes bytes in memory, so ReadFile comes before it.
 */
#include "tests/chart/picture/picture_support.h"

#include <jpeglib.h>

#include <csetjmp>
#include <fstream>
#include <iterator>

namespace picturetest {

PixelCanvas ChartLike(int width, int height) {
  PixelCanvas c(width, height);
  for (int x = 0; x < width; x += 64) c.fillRect(x, 0, x + 1, height, 0xc0c0c0);
  for (int y = 0; y < height; y += 48) c.fillRect(0, y, width, y + 1, 0xc0c0c0);
  // The bound keeps the last body inside the picture: at width 645 the last i is 53, x is 636 and
  // the body ends before column 644.
  for (int i = 0; 12 * i + 8 < width; ++i) {
    const int x = 12 * i;
    const int mid = height / 2 + static_cast<int>((i * 37) % 101) - 50;
    const int body = 6 + (i * 13) % 30;
    const std::uint32_t color = i % 3 ? 0x00a000 : 0xd00000;
    c.fillRect(x + 4, mid - body - 10, x + 5, mid + body + 10, 0x000000);
    c.fillRect(x + 1, mid - body, x + 8, mid + body, color);
  }
  for (int x = 0; x < width; ++x) {
    const int y = height / 3 + (x / 7) % 40;
    c.setPixel(x, y, 0x0000ff);
    c.setPixel(x, y + 1, 0x8080ff);
  }
  return c;
}

PixelCanvas Blocks(const std::vector<std::uint32_t>& colors, int perRow) {
  // Rounds up: 202 colours at 7 a row give 208 / 7 = 29 rows, with the last place left unpainted.
  // perRow must be above 0.
  const int rows = (static_cast<int>(colors.size()) + perRow - 1) / perRow;
  PixelCanvas c(3 * perRow, 2 * rows);
  for (std::size_t i = 0; i < colors.size(); ++i) {
    const int x = 3 * (static_cast<int>(i) % perRow), y = 2 * (static_cast<int>(i) / perRow);
    c.fillRect(x, y, x + 3, y + 2, colors[i]);
  }
  return c;
}

DecodedGif ReadGif(const std::filesystem::path& path) {
  DecodedGif out;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) return out;
  if (DGifSlurp(gif) == GIF_OK && gif->SColorMap && gif->ImageCount == 1) {
    out.width = gif->SWidth;
    out.height = gif->SHeight;
    for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
      const GifColorType& c = gif->SColorMap->Colors[i];
      out.palette.push_back(static_cast<std::uint32_t>(c.Red) << 16 | static_cast<std::uint32_t>(c.Green) << 8 |
                            c.Blue);
    }
    const SavedImage& image = gif->SavedImages[0];
    out.interlaced = image.ImageDesc.Interlace;
    // The indexes are copied here because DGifCloseFile frees RasterBits.
    out.indexes.assign(image.RasterBits,
                       image.RasterBits + static_cast<std::size_t>(image.ImageDesc.Width) * image.ImageDesc.Height);
  }
  DGifCloseFile(gif, &error);
  return out;
}

struct JpegError {
  // pub must stay the first member: error_exit gets a pointer to it and casts that back to
  // JpegError to reach jump.
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

JpegInfo ReadJpeg(const std::string& bytes) {
  JpegInfo info;
  jpeg_decompress_struct d;
  JpegError err;
  d.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); };
  // libjpeg expects error_exit not to return, so it jumps here; the jump point is set before the
  // first call that can fail.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&d);
    return JpegInfo{};
  }
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  jpeg_read_header(&d, TRUE);
  info.progressive = d.progressive_mode;
  info.tablesAllOne = true;
  for (int t = 0; t < NUM_QUANT_TBLS; ++t)
    if (d.quant_tbl_ptrs[t])
      for (int k = 0; k < DCTSIZE2; ++k) info.tablesAllOne = info.tablesAllOne && d.quant_tbl_ptrs[t]->quantval[k] == 1;
  // Set after the header is read, which picks a default, and before decompression starts. It makes
  // three bytes a pixel, which the size of rgb relies on.
  d.out_color_space = JCS_RGB;
  jpeg_start_decompress(&d);
  info.width = static_cast<int>(d.output_width);
  info.height = static_cast<int>(d.output_height);
  info.components = d.output_components;
  info.rgb.resize(static_cast<std::size_t>(info.width) * info.height * 3);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = &info.rgb[static_cast<std::size_t>(d.output_scanline) * info.width * 3];
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  // Compressed JPEG data puts a zero byte after a 0xff, so these pairs cannot come from the coded
  // pixels.
  info.baseline = bytes.find("\xff\xc0", 0) != std::string::npos && bytes.find("\xff\xc2") == std::string::npos;
  info.read = true;
  return info;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The names come in no set order, so compare their number or sort them first.
std::vector<std::string> Listing(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  return names;
}

}  // namespace picturetest
