// The GIF side of PictureFileWriter: the octree palette, each pixel mapped
// to its nearest entry, encoded by giflib.
#include <gif_lib.h>

#include <cerrno>
#include <vector>

#include "chart/picture/picture_file_writer.h"

// The view only describes the canvas's rows as 24-bit pixels. The table starts zeroed, so entries
// the octree leaves unset are black and still take part in the search by PaletteMapper.
std::array<RgbQuad, 256> GifPalette(const PictureCanvas& canvas) {
  OctreeQuantizer quantizer(256, 7);
  DibView dib;
  dib.width = canvas.width();
  dib.height = canvas.height();
  dib.bitCount = 24;
  dib.bits = {canvas.pixels(), canvas.pixelBytes()};
  quantizer.processImage(dib);
  std::array<RgbQuad, 256> table{};
  quantizer.setColourTable(table);
  return table;
}

std::uint8_t PaletteMapper::nearest(std::uint8_t red, std::uint8_t green, std::uint8_t blue) const {
  int best = 0;
  long bestDistance = -1;
  for (int i = 0; i < 256; ++i) {
    const RgbQuad& e = m_palette[static_cast<std::size_t>(i)];
    const long dr = long{e.red} - red, dg = long{e.green} - green, db = long{e.blue} - blue;
    const long d = dr * dr + dg * dg + db * db;
    // -1 means no entry was measured yet, so entry 0 is taken whatever its distance. The strict
    // comparison keeps the earlier of equals: distances 5, 3, 3 give index 1.
    if (bestDistance < 0 || d < bestDistance) {
      best = i;
      bestDistance = d;
      if (d == 0) break;
    }
  }
  return static_cast<std::uint8_t>(best);
}

std::uint8_t PaletteMapper::map(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  // Red 1, green 2, blue 3 pack to 0x010203.
  const std::uint32_t color = static_cast<std::uint32_t>(red) << 16 | static_cast<std::uint32_t>(green) << 8 | blue;
  if (color == m_lastColor) return m_lastIndex;
  // The 0 is a placeholder stored only for a new colour, so the palette search runs once per
  // distinct colour.
  auto [it, added] = m_known.try_emplace(color, 0);
  if (added) it->second = nearest(red, green, blue);
  m_lastColor = color;
  m_lastIndex = it->second;
  return m_lastIndex;
}

namespace {

struct Output {
  platform::files::AtomicFile* file;
  int failure = 0;  // errno of the first failed write
};

int Write(GifFileType* gif, const GifByteType* bytes, int length) {
  auto* out = static_cast<Output*>(gif->UserData);
  // After one failed write nothing more is written, which keeps the first errno as the reason.
  if (out->failure) return 0;
  if (!out->file->Write({reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length)})) {
    // The field is also the failure flag, so it must not stay 0 when errno does.
    out->failure = errno ? errno : EIO;
    return 0;
  }
  return length;
}

std::string GifError(const char* step, int code) {
  const char* text = GifErrorString(code);
  return std::string("GIF: ") + step + ": " + (text ? text : "error " + std::to_string(code));
}

}  // namespace

bool PictureFileWriter::writeGif(const PictureCanvas& canvas) {
  if (!begin()) return false;
  const std::array<RgbQuad, 256> palette = GifPalette(canvas);
  PaletteMapper mapper(palette);

  // The map belongs to this method. giflib copies it into the screen descriptor, so it is freed
  // below whether or not the descriptors were written.
  ColorMapObject* colors = GifMakeMapObject(256, nullptr);
  if (!colors) return finish(false, "GIF: out of memory");
  for (int i = 0; i < 256; ++i) {
    const RgbQuad& e = palette[static_cast<std::size_t>(i)];
    colors->Colors[i] = GifColorType{e.red, e.green, e.blue};
  }
  Output out{&m_file};
  int code = 0;
  GifFileType* gif = EGifOpen(&out, Write, &code);
  if (!gif) {
    GifFreeMapObject(colors);
    return finish(false, GifError("open", code));
  }
  const int width = canvas.width();
  const int height = canvas.height();
  std::string why;
  if (EGifPutScreenDesc(gif, width, height, 8, 0, colors) == GIF_ERROR)
    why = GifError("screen", gif->Error);
  else if (EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_ERROR)
    why = GifError("image", gif->Error);
  GifFreeMapObject(colors);

  std::vector<GifPixelType> line(static_cast<std::size_t>(width));
  const std::size_t stride = canvas.bytesPerRow();
  for (int i = 0; i < height && why.empty(); ++i) {
    // Rows are stored bottom-up and GIF wants the top one first: with height 3, i = 0 reads stored
    // row 2. Pixels lie as blue, green, red.
    const std::uint8_t* src = canvas.pixels() + stride * static_cast<std::size_t>(height - 1 - i);
    for (std::size_t x = 0; x < line.size(); ++x, src += 3) line[x] = mapper.map(src[2], src[1], src[0]);
    if (EGifPutLine(gif, line.data(), width) == GIF_ERROR) why = GifError("rows", gif->Error);
  }
  // Closing writes the trailer: its result is part of the picture's.
  if (EGifCloseFile(gif, &code) == GIF_ERROR && why.empty()) why = GifError("close", code);
  // A failed file write also surfaces as a giflib error, but the errno text names the real cause
  // and so goes first.
  if (out.failure) return finish(false, writeFailure(out.failure));
  return finish(why.empty(), why);
}
