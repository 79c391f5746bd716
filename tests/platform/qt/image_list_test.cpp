/*
 * Writes small PNG strips to a temporary folder, loads them into image lists and compares single
 * pixels after one picture is painted on a plain canvas. The strip fixture supplies a colour file
 * and a mask file, and the cases differ in which of them, or which mask colour, the list is built
 * from. Failure paths are checked by the canvas staying unchanged.
 */
#include "platform/qt/image_list.h"

#include <gtest/gtest.h>

#include <QPainter>

#include "tests/support/test_support.h"

using platform::qt::ILC_MASK;
using platform::qt::KImageList;

namespace {

// A strip of three 4x4 pictures: red, green, blue, each with a white
// top-left pixel, and a mask strip that hides the right column of each.
struct Strip {
  // Must stay the first member: colour and mask are initialised from its path, and members
  // initialise in declaration order.
  testsupport::TempDir dir;
  QString colour = QString::fromStdString((dir.path() / "strip.png").string());
  QString mask = QString::fromStdString((dir.path() / "mask.png").string());
  Strip() {
    QImage image(12, 4, QImage::Format_RGB32), bits(12, 4, QImage::Format_RGB32);
    const QRgb fills[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
    for (int i = 0; i < 3; ++i)
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
          image.setPixel(i * 4 + x, y, x == 0 && y == 0 ? qRgb(255, 255, 255) : fills[i]);
          // White in the mask marks a hidden pixel and black a drawn one.
          bits.setPixel(i * 4 + x, y, x == 3 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        }
    image.save(colour);
    bits.save(mask);
  }
};

// The background differs from the strip's colours, so an undrawn pixel can be told from a drawn
// one.
QImage Canvas() {
  QImage canvas(8, 8, QImage::Format_RGB32);
  canvas.fill(qRgb(10, 20, 30));
  return canvas;
}

}  // namespace

TEST(KImageList, MaskColourMaskPictureOrNoMask) {
  Strip strip;
  struct Case {
    const char* what;
    KImageList list;
    QRgb topLeft, rightColumn;
  } cases[] = {
      {"mask colour white", KImageList(strip.colour, 4, 0xFFFFFFu, 0), qRgb(10, 20, 30), qRgb(0, 255, 0)},
      {"by red, green, blue", KImageList(strip.colour, 4, 4, 255, 255, 255, 0), qRgb(10, 20, 30), qRgb(0, 255, 0)},
      {"no mask flag", KImageList(strip.colour, 4, 0), qRgb(255, 255, 255), qRgb(0, 255, 0)},
      {"mask picture", KImageList(strip.colour, strip.mask, 4, 4, 0), qRgb(255, 255, 255), qRgb(10, 20, 30)},
  };
  for (Case& c : cases) {
    ASSERT_EQ(c.list.Count(), 3) << c.what;
    QImage canvas = Canvas();
    QPainter painter(&canvas);
    // Picture 1, the green one, covers canvas pixels 2 to 5 both ways. So (2, 2) is its white
    // corner, (5, 3) lies in its right column, and (1, 1) is just outside.
    c.list.Draw(painter, 2, 2, 1);
    painter.end();
    EXPECT_EQ(canvas.pixel(2, 2), c.topLeft) << c.what;
    EXPECT_EQ(canvas.pixel(5, 3), c.rightColumn) << c.what;
    EXPECT_EQ(canvas.pixel(3, 3), qRgb(0, 255, 0)) << c.what;
    EXPECT_EQ(canvas.pixel(1, 1), qRgb(10, 20, 30)) << c.what;
  }
}

TEST(KImageList, ABadIndexOrAMissingPictureDrawsNothing) {
  Strip strip;
  KImageList list(strip.colour, 4, 0);
  KImageList missing(QStringLiteral("/nowhere/strip.png"), 4, 0);
  EXPECT_FALSE(missing.IsValid());
  QImage canvas = Canvas();
  // QImage shares pixels until a write, so painting on canvas detaches it and this copy keeps the
  // old ones.
  const QImage before = canvas;
  QPainter painter(&canvas);
  for (int index : {-1, 3, 1000}) list.Draw(painter, 0, 0, index);
  missing.Draw(painter, 0, 0, 0);
  painter.end();
  EXPECT_EQ(canvas, before);

  auto pictures = list.Detach();  // handed over: the list draws nothing more
  ASSERT_TRUE(pictures);
  EXPECT_EQ(pictures->size(), 3u);
  EXPECT_FALSE(list.IsValid());
  EXPECT_TRUE(list.Image(0).isNull());
}
