// corvant-smiley-gen OUTDIR: draws the chat's 60 animated smiley pictures
// as GIF files OUTDIR/553.gif ... OUTDIR/612.gif, each with the size and
// frame count of its slot. They are simple faces (a colour per slot, a dot
// circling inside) with mixed frame delays and disposals, a transparent
// colour index and, in some slots, frames that cover only the middle of the
// picture, so that the player's rules all take part. Run at build time; the
// files are then built into the program.
#include <gif_lib.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "chat/core/smiley_codes.h"

namespace {

// 0 transparent, 1-3 face colours, 4 black, 5 red, 6 white.
GifColorType kPalette[8] = {{255, 0, 255}, {255, 214, 51},  {140, 220, 110}, {120, 180, 250},
                            {0, 0, 0},     {220, 30, 30},   {255, 255, 255}, {128, 128, 128}};

struct Canvas {
  int w, h;
  std::vector<GifPixelType> px;
  GifPixelType& at(int x, int y) { return px[static_cast<std::size_t>(y * w + x)]; }
};

void Dot(Canvas& c, double cx, double cy, double r, GifPixelType colour) {
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x)
      if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) <= r) c.at(x, y) = colour;
}

Canvas Face(int slot, int w, int h, int frame, int frames) {
  Canvas c{w, h, std::vector<GifPixelType>(static_cast<std::size_t>(w * h), 0)};
  const double cx = w / 2.0, cy = h / 2.0, rx = w / 2.0 - 0.5, ry = h / 2.0 - 0.5;
  const GifPixelType face = static_cast<GifPixelType>(1 + slot % 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double d = std::hypot((x + 0.5 - cx) / rx, (y + 0.5 - cy) / ry);
      if (d <= 1.0) c.at(x, y) = d > 1.0 - 1.5 / std::min(rx, ry) ? 4 : face;
    }
  const double m = std::min(w, h);
  const double eye = std::max(1.0, m / 12);
  Dot(c, 0.35 * w, 0.38 * h, eye, 4);
  Dot(c, 0.65 * w, 0.38 * h, eye, 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (y > 0.6 * h && std::abs(std::hypot(x + 0.5 - cx, y + 0.5 - 0.45 * h) - 0.3 * m) < 0.8) c.at(x, y) = 5;
  if (frames > 1) {
    const double a = 2 * M_PI * frame / frames;
    Dot(c, cx + m / 6 * std::cos(a), cy + m / 6 * std::sin(a), std::max(1.0, m / 14), 6);
  }
  return c;
}

bool PutFrame(GifFileType* gif, const Canvas& full, int left, int top, int w, int h, int delay, int disposal) {
  GraphicsControlBlock control{};
  control.DisposalMode = disposal;
  control.DelayTime = delay;
  control.TransparentColor = 0;
  GifByteType ext[4];
  const std::size_t n = EGifGCBToExtension(&control, ext);
  if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext) != GIF_OK) return false;
  if (EGifPutImageDesc(gif, left, top, w, h, false, nullptr) != GIF_OK) return false;
  std::vector<GifPixelType> line(static_cast<std::size_t>(w));
  for (int y = top; y < top + h; ++y) {
    for (int x = 0; x < w; ++x) line[static_cast<std::size_t>(x)] = full.px[static_cast<std::size_t>(y * full.w + left + x)];
    if (EGifPutLine(gif, line.data(), w) != GIF_OK) return false;
  }
  return true;
}

bool Write(const std::string& path, int slot) {
  const smileys::SmileyInfo& info = smileys::kSmileys[static_cast<std::size_t>(slot)];
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  if (!gif) return false;
  EGifSetGifVersion(gif, true);
  ColorMapObject* map = GifMakeMapObject(8, kPalette);
  bool ok = EGifPutScreenDesc(gif, info.width, info.height, 3, 0, map) == GIF_OK;
  if (ok && info.frames > 1) {
    // Loop for ever, as viewers expect of an animation.
    static GifByteType app[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    static GifByteType loop[] = {1, 0, 0};
    ok = EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif, sizeof app, app) == GIF_OK &&
         EGifPutExtensionBlock(gif, sizeof loop, loop) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
  }
  for (int f = 0; ok && f < info.frames; ++f) {
    const Canvas c = Face(slot, info.width, info.height, f, info.frames);
    // Delays of 0 (one tick) among the others; disposals by slot.
    const int delay = info.frames == 1 ? 0 : (f % 4 == 3 ? 0 : 6 + 2 * (slot % 5));
    int disposal = 1;
    if (slot % 3 == 0) disposal = 2;
    if (slot % 3 == 2 && f % 2 == 1) disposal = 3;
    if (slot % 3 == 1 && f % 2 == 1 && info.width >= 8 && info.height >= 8)
      ok = PutFrame(gif, c, info.width / 4, info.height / 4, info.width / 2, info.height / 2, delay, disposal);
    else
      ok = PutFrame(gif, c, 0, 0, info.width, info.height, delay, disposal);
  }
  GifFreeMapObject(map);
  if (EGifCloseFile(gif, &error) != GIF_OK) ok = false;
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: corvant-smiley-gen OUTDIR\n");
    return 2;
  }
  for (int slot = 0; slot < smileys::kCount; ++slot) {
    const std::string path = std::string(argv[1]) + "/" + std::to_string(smileys::kFirstResource + slot) + ".gif";
    if (!Write(path, slot)) {
      std::fprintf(stderr, "corvant-smiley-gen: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
