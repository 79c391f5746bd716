/*
 * Turns a command number into a 16 x 16 image and then into a three-state icon. ToolbarPicture
 * loads and scales the resource, prints a period label on it where PeriodLabel has one, or falls
 * back to LetterTile. ToolbarIcon passes that image through HotForm and DisabledForm, which work
 * on copies. The one lasting state is the resource registration, done on the first ToolbarPicture
 * call.
 */
#include "shell/ui/toolbar_pictures.h"

#include <QFont>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <utility>

// The pictures are resources of a static library: nothing would pull them
// into the program without this.
static void InitToolbarPictures() { Q_INIT_RESOURCE(toolbar_icons); }

namespace shell {

namespace {

constexpr int kSize = 16;

// The chart period buttons share one picture and say their period over it.
const char* PeriodLabel(int command) {
  static const std::pair<int, const char*> labels[] = {
      {32859, "T"},  {32860, "1"},  {32861, "5"},  {32862, "15"},
      {32863, "30"}, {32864, "H1"}, {32865, "H4"}, {32866, "D"}};
  for (const auto& [id, label] : labels)
    if (id == command) return label;
  return nullptr;
}

void DrawLabel(QImage& picture, const QString& label) {
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  QFont font("DejaVu Sans");
  font.setPixelSize(label.size() > 1 ? 8 : 9);
  font.setBold(true);
  p.setFont(font);
  const QRect box(0, 7, kSize, 9);
  // The plate is the text's advance plus 3 pixels, at most the full width, and sits against the
  // right edge: an advance of 9 gives a width of 12 starting at x = 4.
  const int width = std::min(kSize, p.fontMetrics().horizontalAdvance(label) + 3);
  const QRect back(kSize - width, box.top(), width, box.height());
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 225));
  p.drawRoundedRect(QRectF(back).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
  p.setPen(QColor(32, 74, 135));  // the theme's dark blue
  p.drawText(back, Qt::AlignCenter, label);
}

QImage LetterTile(int command, const QString& tooltip) {
  QImage tile(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, which would show at the rounded corners.
  tile.fill(Qt::transparent);
  QPainter p(&tile);
  p.setRenderHint(QPainter::Antialiasing);
  // Neighbouring commands get hues 37 degrees apart, so their tiles differ: 10 gives 370 % 360 =
  // 10, and 11 gives 47.
  p.setBrush(QColor::fromHsv((command * 37) % 360, 90, 200));
  p.setPen(QColor(90, 90, 120));
  p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
  QFont font("DejaVu Sans");
  font.setPixelSize(10);
  font.setBold(true);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(QRect(0, 0, kSize, kSize), Qt::AlignCenter, tooltip.trimmed().left(1));
  return tile;
}

}  // namespace

QImage ToolbarPicture(int command, const QString& tooltip) {
  static const bool loaded = (InitToolbarPictures(), true);
  (void)loaded;
  QImage picture(QString(":/toolbar/%1.png").arg(command));
  if (picture.isNull()) return LetterTile(command, tooltip);
  // The exact size matters to DrawLabel, whose coordinates are fixed, and the format to QPainter,
  // which cannot paint on an indexed image.
  picture = picture.scaled(kSize, kSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (const char* label = PeriodLabel(command)) DrawLabel(picture, QString::fromLatin1(label));
  return picture;
}

QImage HotForm(const QImage& picture) {
  // Unpremultiplied ARGB32 lets each colour change without regard to alpha. A channel of 100
  // becomes 100 + 155 / 4 = 138; 255 stays.
  QImage hot = picture.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < hot.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(hot.scanLine(y));
    for (int x = 0; x < hot.width(); ++x) {
      const QRgb c = line[x];
      // A quarter of the way to white, the opacity kept.
      auto up = [](int v) { return v + (255 - v) / 4; };
      line[x] = qRgba(up(qRed(c)), up(qGreen(c)), up(qBlue(c)), qAlpha(c));
    }
  }
  return hot;
}

QImage DisabledForm(const QImage& picture) {
  QImage grey = picture.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < grey.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(grey.scanLine(y));
    for (int x = 0; x < grey.width(); ++x) {
      const QRgb c = line[x];
      // Light grey of the picture's lightness, at half its opacity.
      const int g = 128 + qGray(c) / 2;
      // Black gives 128 and white 128 + 127 = 255, so dark pictures turn pale too; an alpha of 255
      // drops to 127.
      line[x] = qRgba(g, g, g, qAlpha(c) / 2);
    }
  }
  return grey;
}

QIcon ToolbarIcon(int command, const QString& tooltip) {
  const QImage normal = ToolbarPicture(command, tooltip);
  QIcon icon;
  icon.addPixmap(QPixmap::fromImage(normal), QIcon::Normal);
  icon.addPixmap(QPixmap::fromImage(HotForm(normal)), QIcon::Active);
  icon.addPixmap(QPixmap::fromImage(DisabledForm(normal)), QIcon::Disabled);
  return icon;
}

}  // namespace shell
