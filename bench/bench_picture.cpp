// Picture files of a 1920 × 1080 chart: the octree palette (target 120 ms),
// mapping every pixel to it (60 ms), the JPEG write (40 ms), each against
// the BMP write of the same run.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "chart/picture/picture_file_writer.h"

namespace {

// White ground, a grey grid, green and red candles with black wicks, a blue
// line with a lighter edge: the few colours in long runs a chart has.
const PixelCanvas& Chart() {
  static const PixelCanvas canvas = [] {
    PixelCanvas c(1920, 1080);
    for (int x = 0; x < 1920; x += 80) c.fillRect(x, 0, x + 1, 1080, 0xd0d0d0);
    for (int y = 0; y < 1080; y += 60) c.fillRect(0, y, 1920, y + 1, 0xd0d0d0);
    for (int i = 0; i < 160; ++i) {
      const int x = 12 * i, mid = 540 + (i * 53) % 301 - 150, half = 8 + (i * 11) % 40;
      c.fillRect(x + 5, mid - half - 20, x + 6, mid + half + 20, 0x000000);
      c.fillRect(x + 1, mid - half, x + 10, mid + half, i % 3 ? 0x00a000 : 0xd00000);
    }
    for (int x = 0; x < 1920; ++x) {
      c.setPixel(x, 300 + (x / 5) % 90, 0x0000ff);
      c.setPixel(x, 301 + (x / 5) % 90, 0x9090ff);
    }
    return c;
  }();
  return canvas;
}

// One picture written per iteration, through the temporary file and rename.
void Write(benchmark::State& state, const char* extension, bool (PictureFileWriter::*write)(const PictureCanvas&)) {
  const auto path = std::filesystem::temp_directory_path() / (std::string("corvant-bench-picture.") + extension);
  for (auto _ : state) {
    PictureFileWriter writer(path);
    benchmark::DoNotOptimize((writer.*write)(Chart()));
  }
  std::filesystem::remove(path);
}

void BM_BmpWrite(benchmark::State& state) { Write(state, "bmp", &PictureFileWriter::writeBmp); }
BENCHMARK(BM_BmpWrite)->Unit(benchmark::kMillisecond);

void BM_Octree(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(GifPalette(Chart()));
}
BENCHMARK(BM_Octree)->Unit(benchmark::kMillisecond);

void BM_PaletteMapping(benchmark::State& state) {
  const PixelCanvas& c = Chart();
  const auto palette = GifPalette(c);
  for (auto _ : state) {
    PaletteMapper mapper(palette);
    unsigned sum = 0;
    for (std::size_t y = 0; y < static_cast<std::size_t>(c.height()); ++y) {
      const std::uint8_t* p = c.pixels() + y * c.bytesPerRow();
      for (int x = 0; x < c.width(); ++x, p += 3) sum += mapper.map(p[2], p[1], p[0]);
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_PaletteMapping)->Unit(benchmark::kMillisecond);

void BM_JpegWrite(benchmark::State& state) { Write(state, "jpg", &PictureFileWriter::writeJpeg); }
BENCHMARK(BM_JpegWrite)->Unit(benchmark::kMillisecond);

void BM_GifWrite(benchmark::State& state) { Write(state, "gif", &PictureFileWriter::writeGif); }
BENCHMARK(BM_GifWrite)->Unit(benchmark::kMillisecond);

}  // namespace
