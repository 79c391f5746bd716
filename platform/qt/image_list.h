#pragma once
// KImageList: a strip of equal-sized pictures cut from one PNG (the old
// platform's bitmap resources and image lists). A picture is made transparent
// either by a mask colour (pixels of exactly that colour) or by a mask
// picture of the same size (white: transparent, black: drawn).
#include <QImage>
#include <QString>
#include <memory>
#include <vector>

#include <cstdint>

#include "platform/gdi/dc.h"

using COLORREF = std::uint32_t;  // 0x00BBGGRR, as the foundation spells it

class QPainter;

namespace platform::qt {

inline constexpr unsigned ILC_MASK = 0x0001;  // the other ILC_ flags (colour depth) change nothing here

class KImageList {
 public:
  KImageList() = default;
  // Square pictures of `size`, mask colour 0 when the flags ask for a mask.
  KImageList(const QString& bitmap, int size, unsigned flags);
  KImageList(const QString& bitmap, const QString& maskBitmap, int width, int height, unsigned flags);
  // Always masked, square pictures (the toolbars use mask colour 0xFFFFFF).
  KImageList(const QString& bitmap, int size, COLORREF mask, unsigned flags);
  KImageList(const QString& bitmap, int width, int height, int red, int green, int blue, unsigned flags);

  // A bitmap is a file or resource path, or a bare name: ":/images/NAME.png".
  // False (and no list) when the picture cannot be read.
  bool CreateMasked(const QString& bitmap, int width, int height, unsigned flags, COLORREF mask);
  bool CreateAlwaysMasked(const QString& bitmap, int width, int height, COLORREF mask, unsigned flags);
  bool CreateWithMaskBitmap(const QString& bitmap, const QString& maskBitmap, int width, int height,
                            unsigned flags);

  // Draws one picture with its top-left at (x, y); nothing without a list
  // or for an index outside it.
  void Draw(QPainter& painter, int x, int y, int index) const;
  // The same on a device context of the drawing layer (pixel by pixel, so
  // every backend and its clip take it).
  void Draw(platform::gdi::Dc& dc, int x, int y, int index) const;

  bool IsValid() const { return static_cast<bool>(m_images); }
  int Count() const { return m_images ? static_cast<int>(m_images->size()) : 0; }
  int Width() const { return m_width; }
  int Height() const { return m_height; }
  // The picture as drawn (transparent where masked); a null image for a bad index.
  QImage Image(int index) const;

  // Hands the pictures over and forgets them.
  std::shared_ptr<const std::vector<QImage>> Detach();
  void Destroy();

  static QString ResolvePath(const QString& bitmap);

 private:
  bool Build(const QImage& strip, const QImage* mask, int width, int height, const COLORREF* maskColour);

  std::shared_ptr<const std::vector<QImage>> m_images;
  // The same pictures as the drawing layer takes them (made once, in Build).
  std::shared_ptr<const std::vector<platform::gdi::Image>> m_pixels;
  int m_width = 0;
  int m_height = 0;
};

}  // namespace platform::qt
