#pragma once
// PictureFileWriter: writes a canvas as a BMP, JPEG or GIF file. The picture
// goes to a temporary file beside the target, which takes the target's
// place only when the whole picture was written, so a failed write (a full
// disk, a file-size limit, an encoder error) leaves neither a half-written
// picture nor a temporary file. One writer writes one picture.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>

#include "chart/picture/octree_quantizer.h"
#include "chart/picture/picture_canvas.h"
#include "platform/files/atomic_file.h"

class PictureFileWriter {
 public:
  // Creates the temporary file; when that fails every write returns false
  // and nothing is created.
  explicit PictureFileWriter(const std::filesystem::path& path);
  PictureFileWriter(const PictureFileWriter&) = delete;
  PictureFileWriter& operator=(const PictureFileWriter&) = delete;

  bool isOpen() const { return m_file.IsOpen(); }
  // The 14-byte file header, the 40-byte info header, the pixel rows.
  bool writeBmp(const PictureCanvas& canvas);
  // Baseline JPEG of quality 100.
  bool writeJpeg(const PictureCanvas& canvas);
  // The canvas reduced to a 256-colour palette (octree, 7 bits per
  // channel), each pixel the nearest palette entry, no dithering, not
  // interlaced.
  bool writeGif(const PictureCanvas& canvas);
  // Why the last write failed.
  const std::string& error() const { return m_error; }

 private:
  bool begin();
  // Puts the picture in place when it was written whole, else drops the
  // temporary file and keeps `why`.
  bool finish(bool written, const std::string& why);
  // The reason of a failed write of the file itself (errno as it was then).
  std::string writeFailure(int error) const;

  platform::files::AtomicFile m_file;
  std::filesystem::path m_path;
  std::string m_error;
};

// Each colour's nearest palette entry by squared distance of red, green and
// blue, ties to the lower index; remembered per colour, since a chart has
// few distinct colours in long runs.
class PaletteMapper {
 public:
  explicit PaletteMapper(const std::array<RgbQuad, 256>& palette) : m_palette(palette) {}
  std::uint8_t map(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

 private:
  std::uint8_t nearest(std::uint8_t red, std::uint8_t green, std::uint8_t blue) const;

  const std::array<RgbQuad, 256>& m_palette;
  std::unordered_map<std::uint32_t, std::uint8_t> m_known;
  std::uint32_t m_lastColor = 0xffffffff;  // no colour has the top byte set
  std::uint8_t m_lastIndex = 0;
};

// The palette the GIF writer uses for a canvas: a zeroed table of 256
// entries holding the octree's colours.
std::array<RgbQuad, 256> GifPalette(const PictureCanvas& canvas);

// Writes the canvas in the format its extension names (".bmp", ".jpg",
// ".jpeg", ".gif", any case); false with the reason otherwise.
bool WritePictureFile(const PictureCanvas& canvas, const std::filesystem::path& path, std::string& error);
