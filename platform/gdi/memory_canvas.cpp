/*
 * Builds an off-screen surface on a context obtained from a reference Dc, and serialises it as BMP
 * headers and pixels. The constructor fixes the size, and the headers, the fills, the blit and
 * bits() all work from it. The holder classes below keep a font or pen along with the object it
 * displaced, so select and restore are meant to be called in pairs on the same context.
 */
#include "platform/gdi/memory_canvas.h"

#include <algorithm>

namespace platform::gdi {

// Negative sizes become 0. m_width and m_height are declared before m_dc, so they are already set
// when CreateCompatible uses them; keep that order.
MemoryCanvas::MemoryCanvas(const Dc& reference, int width, int height)
    : m_width(std::max(width, 0)), m_height(std::max(height, 0)), m_dc(reference.CreateCompatible(m_width, m_height)) {
  m_dc->SetPrinter(reference.IsPrinter());
  m_info.width = m_width;
  m_info.height = m_height;
  // A 10 x 5 canvas has rows of 32 bytes (30 padded to a multiple of 4), so 160 bytes of pixels
  // and a file size of 214.
  m_fileHeader.size = static_cast<std::uint32_t>(54 + imageSize());
}

MemoryCanvas::MemoryCanvas(const Dc& reference, int width, int height, const HBRUSH& brush)
    : MemoryCanvas(reference, width, height) {
  fill(brush);
}

MemoryCanvas::~MemoryCanvas() = default;

void MemoryCanvas::fillRect(const HBRUSH& brush) { m_dc->FillRect({0, 0, m_width, m_height}, brush); }

void MemoryCanvas::fill(const HBRUSH& brush) {
  m_dc->SelectObject(brush);
  fillRect(brush);
}

void MemoryCanvas::blitTo(Dc& target, int x, int y) const { target.BitBlt(x, y, m_width, m_height, *m_dc, 0, 0); }

std::vector<std::uint8_t> MemoryCanvas::headerBytes() const {
  std::vector<std::uint8_t> out;
  out.reserve(54);
  auto put = [&out](std::uint32_t v, int bytes) {
    // Lowest byte first by shifting, so neither struct padding nor the machine's byte order
    // reaches the file: type 19778 (0x4D42) comes out as 'B', 'M'. The order of the calls below is
    // the file layout, 14 bytes and then 40.
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  put(m_fileHeader.type, 2);
  put(m_fileHeader.size, 4);
  put(m_fileHeader.reserved1, 2);
  put(m_fileHeader.reserved2, 2);
  put(m_fileHeader.offBits, 4);
  put(m_info.size, 4);
  put(static_cast<std::uint32_t>(m_info.width), 4);
  put(static_cast<std::uint32_t>(m_info.height), 4);
  put(m_info.planes, 2);
  put(m_info.bitCount, 2);
  put(m_info.compression, 4);
  put(m_info.sizeImage, 4);
  put(static_cast<std::uint32_t>(m_info.xPelsPerMeter), 4);
  put(static_cast<std::uint32_t>(m_info.yPelsPerMeter), 4);
  put(m_info.clrUsed, 4);
  put(m_info.clrImportant, 4);
  return out;
}

std::vector<std::uint8_t> MemoryCanvas::bits() const {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(imageSize()));
  // A canvas without width or height has no pixels, and the context is not asked for them.
  if (!out.empty()) m_dc->ReadBgrBottomUp(out.data(), rowBytes());
  return out;
}

bool GdiObjectHolder::select(Dc& dc) {
  if (!m_handle) {
    // Drops an object remembered from an earlier select, so a later restore does not put it back.
    m_displaced = nullptr;
    return false;
  }
  m_displaced = dc.SelectObject(m_handle);
  return true;
}

bool GdiObjectHolder::restore(Dc& dc) {
  if (!m_displaced) return false;
  dc.SelectObject(m_displaced);
  // Releases this holder's share of the object and makes a second restore return false.
  m_displaced = nullptr;
  return true;
}

void GdiFont::create(int height, int width, int weight, const std::string& face) {
  LogFont f;
  f.height = height, f.width = width, f.weight = weight, f.face = face;
  // Replaces only this holder's handle; a context keeps the earlier font until select is called
  // again.
  m_handle = CreateFontIndirect(f);
}

// The colour comes first here but last in CreatePen; both other arguments are ints, so a swap
// would compile.
void GdiPen::create(COLORREF color, int width, int style) { m_handle = CreatePen(style, width, color); }

}  // namespace platform::gdi
