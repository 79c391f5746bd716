#pragma once
// A drawing's memory canvas as the picture writers read it: its pixels
// taken once (the backend may keep them in another layout) and its own
// two BMP headers.
#include <filesystem>
#include <string>
#include <vector>

#include "chart/picture/picture_canvas.h"
#include "platform/gdi/memory_canvas.h"

class MemoryCanvasPicture : public PictureCanvas {
 public:
  explicit MemoryCanvasPicture(const platform::gdi::MemoryCanvas& canvas);

  int width() const override { return m_width; }
  int height() const override { return m_height; }
  const std::uint8_t* pixels() const override { return m_bits.data(); }
  std::array<std::uint8_t, 14> fileHeader() const override;
  std::array<std::uint8_t, 40> infoHeader() const override;

 private:
  int m_width;
  int m_height;
  std::vector<std::uint8_t> m_headers;  // the canvas's 54 header bytes
  std::vector<std::uint8_t> m_bits;
};

// Writes the canvas in the format the path's extension names (see
// WritePictureFile of a picture canvas).
bool WritePictureFile(const platform::gdi::MemoryCanvas& canvas, const std::filesystem::path& path,
                      std::string& error);
