#include "chart/picture/memory_canvas_picture.h"

#include <algorithm>

#include "chart/picture/picture_file_writer.h"

MemoryCanvasPicture::MemoryCanvasPicture(const platform::gdi::MemoryCanvas& canvas)
    : m_width(canvas.width()), m_height(canvas.height()), m_headers(canvas.headerBytes()), m_bits(canvas.bits()) {
  // The writers read pixelBytes() bytes; the canvas gives exactly its image
  // size, which is the same, but a short answer must not be read past.
  m_bits.resize(pixelBytes());
  m_headers.resize(54);
}

std::array<std::uint8_t, 14> MemoryCanvasPicture::fileHeader() const {
  std::array<std::uint8_t, 14> h{};
  std::copy_n(m_headers.begin(), 14, h.begin());
  return h;
}

std::array<std::uint8_t, 40> MemoryCanvasPicture::infoHeader() const {
  std::array<std::uint8_t, 40> h{};
  std::copy_n(m_headers.begin() + 14, 40, h.begin());
  return h;
}

bool WritePictureFile(const platform::gdi::MemoryCanvas& canvas, const std::filesystem::path& path,
                      std::string& error) {
  return WritePictureFile(MemoryCanvasPicture(canvas), path, error);
}
