/*
 * Cuts a strip picture into equal pictures and keeps them in two forms: QImages for a QPainter and
 * flat pixel arrays for the drawing layer's Dc. The constructors and Create calls drop the old
 * list, load the strip by its resolved name and end in Build, which cuts, masks and converts.
 * Build sets the members only when all is made, so after a failed load the list stays empty.
 * Drawing only reads the two vectors, which share the same indexes.
 */
#include "platform/qt/image_list.h"

#include <QPainter>

#include "platform/gdi/dc.h"

namespace platform::qt {
namespace {

// COLORREF holds red in the low byte where QRgb holds blue, so 0x8000FF (red 255, green 0, blue
// 128) becomes 0xFFFF0080.
QRgb FromColorRef(COLORREF c) { return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

}  // namespace

// A constructor drops the result of the load; IsValid() tells afterwards whether there is a list.
KImageList::KImageList(const QString& bitmap, int size, unsigned flags) {
  CreateMasked(bitmap, size, size, flags, 0);
}

KImageList::KImageList(const QString& bitmap, const QString& maskBitmap, int width, int height,
                       unsigned flags) {
  CreateWithMaskBitmap(bitmap, maskBitmap, width, height, flags);
}

KImageList::KImageList(const QString& bitmap, int size, COLORREF mask, unsigned flags) {
  CreateAlwaysMasked(bitmap, size, size, mask, flags);
}

KImageList::KImageList(const QString& bitmap, int width, int height, int red, int green, int blue,
                       unsigned flags) {
  const COLORREF mask = static_cast<COLORREF>((red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16));
  CreateMasked(bitmap, width, height, flags | ILC_MASK, mask);
}

QString KImageList::ResolvePath(const QString& bitmap) {
  // The test is for a slash or a leading colon, not for an extension: "a.png" alone becomes
  // ":/images/a.png.png".
  if (bitmap.contains('/') || bitmap.startsWith(':')) return bitmap;
  return QStringLiteral(":/images/") + bitmap + QStringLiteral(".png");
}

bool KImageList::CreateMasked(const QString& bitmap, int width, int height, unsigned flags, COLORREF mask) {
  Destroy();
  const QImage strip(ResolvePath(bitmap));
  if (strip.isNull()) return false;
  // Without ILC_MASK the mask colour is ignored, and only the strip's own alpha makes pixels
  // transparent.
  return Build(strip, nullptr, width, height, (flags & ILC_MASK) ? &mask : nullptr);
}

bool KImageList::CreateAlwaysMasked(const QString& bitmap, int width, int height, COLORREF mask,
                                    unsigned flags) {
  return CreateMasked(bitmap, width, height, flags | ILC_MASK, mask);
}

bool KImageList::CreateWithMaskBitmap(const QString& bitmap, const QString& maskBitmap, int width, int height,
                                      unsigned) {
  Destroy();
  const QImage strip(ResolvePath(bitmap));
  const QImage mask(ResolvePath(maskBitmap));
  if (strip.isNull() || mask.isNull()) return false;
  return Build(strip, &mask, width, height, nullptr);
}

bool KImageList::Build(const QImage& strip, const QImage* mask, int width, int height,
                       const COLORREF* maskColour) {
  if (width <= 0 || height <= 0) return false;
  const QImage colour = strip.convertToFormat(QImage::Format_ARGB32);
  const QImage maskImage = mask ? mask->convertToFormat(QImage::Format_RGB32) : QImage();
  const QRgb key = maskColour ? FromColorRef(*maskColour) : 0;
  auto images = std::make_shared<std::vector<QImage>>();
  // Pictures run left to right; a part picture at the right end is left out.
  for (int x = 0; x + width <= colour.width(); x += width) {
    // A strip 50 wide cut at 16 gives pictures at 0, 16 and 32, since 48 + 16 passes the end.
    // Where the strip is lower than `height`, copy() fills the rest with transparent pixels.
    QImage picture = colour.copy(x, 0, width, height);
    for (int py = 0; py < height; ++py) {
      auto* line = reinterpret_cast<QRgb*>(picture.scanLine(py));
      for (int px = 0; px < width; ++px) {
        // The alpha byte is left out of the comparison, so only red, green and blue have to match
        // the key.
        bool transparent = maskColour && (line[px] & 0xFFFFFF) == (key & 0xFFFFFF);
        if (mask) {
          // A mask smaller than the strip counts as white beyond its edges, so those pixels are
          // cleared. Inside it a grey of 127 still draws and 128 does not.
          const bool inside = x + px < maskImage.width() && py < maskImage.height();
          transparent = !inside || qGray(maskImage.pixel(x + px, py)) >= 128;
        }
        if (transparent) line[px] = 0;
      }
    }
    images->push_back(std::move(picture));
  }
  // Every pixel that is not wholly transparent is drawn opaque, in one call
  // (a grid draws a picture per marked cell on every paint).
  auto pixels = std::make_shared<std::vector<platform::gdi::Image>>();
  for (const QImage& picture : *images) {
    platform::gdi::Image& drawn = pixels->emplace_back();
    drawn.width = picture.width();
    drawn.height = picture.height();
    drawn.pixels.reserve(static_cast<std::size_t>(drawn.width) * static_cast<std::size_t>(drawn.height));
    for (int py = 0; py < picture.height(); ++py) {
      const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(py));
      for (int px = 0; px < picture.width(); ++px)
        drawn.pixels.push_back(qAlpha(line[px]) != 0 ? platform::gdi::RGB(qRed(line[px]), qGreen(line[px]), qBlue(line[px]))
                                                     : platform::gdi::CLR_INVALID);
    }
  }
  m_images = std::move(images);
  m_pixels = std::move(pixels);
  m_width = width;
  m_height = height;
  return true;
}

QImage KImageList::Image(int index) const {
  if (!m_images || index < 0 || index >= Count()) return {};
  return (*m_images)[static_cast<std::size_t>(index)];
}

void KImageList::Draw(QPainter& painter, int x, int y, int index) const {
  const QImage picture = Image(index);
  if (!picture.isNull()) painter.drawImage(x, y, picture);
}

void KImageList::Draw(platform::gdi::Dc& dc, int x, int y, int index) const {
  if (!m_pixels || index < 0 || index >= static_cast<int>(m_pixels->size())) return;
  dc.DrawImage(x, y, (*m_pixels)[static_cast<std::size_t>(index)]);
}

std::shared_ptr<const std::vector<QImage>> KImageList::Detach() {
  // Unlike Destroy(), this leaves Width() and Height() as they were. The returned pointer keeps
  // the pictures alive apart from this list.
  auto images = std::move(m_images);
  m_images.reset();
  m_pixels.reset();
  return images;
}

void KImageList::Destroy() {
  m_images.reset();
  m_pixels.reset();
  m_width = m_height = 0;
}

}  // namespace platform::qt
