// corvant-probe picture convert: a 24-bit BMP read into a canvas and written
// again by the chart's picture writer, in the format the output name asks
// for.
#include <csignal>
#include <cstdio>
#include <string>

#include "chart/picture/bmp_reader.h"
#include "chart/picture/picture_file_writer.h"
#include "tools/corvant-probe/probe.h"

namespace {

int Convert(const probe::Args& args) {
  const auto pos = probe::Positional(args);
  if (pos.size() != 3 || pos[0] != "convert") return probe::Usage("picture");
  // Under a file-size limit a write past it must fail, not end the process.
  std::signal(SIGXFSZ, SIG_IGN);
  std::string error;
  const auto canvas = ReadBmp24File(pos[1], error);
  if (!canvas) {
    std::fprintf(stderr, "corvant-probe picture: %s\n", error.c_str());
    return 1;
  }
  if (!WritePictureFile(*canvas, pos[2], error)) {
    std::fprintf(stderr, "corvant-probe picture: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s: %dx%d\n", pos[2].c_str(), canvas->width(), canvas->height());
  return 0;
}

PROBE_COMMAND("picture", "convert IN.bmp OUT.bmp|OUT.jpg|OUT.gif", Convert);

}  // namespace
