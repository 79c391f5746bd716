/*
 * Lets a user change one plot's colour, width and type, keeping the edits in the widgets until the
 * sheet's OK. The sample doubles as the working copy: the palette writes the colour into it, the
 * type buttons and the steps write type and width, and the page reads all three back from it on
 * OK. The type number selects the drawing: 0 a line, 1 a histogram, 32 to 255 a symbol. The width
 * is a pen width for the first two and a font height in pixels for symbols, so a change of type
 * usually resets it too.
 */
#include "strategy/ui/plot_props_page.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <qdrawutil.h>
#include <algorithm>
#include <cmath>
#include <mutex>

#include "foundation/localized_text.h"
#include "platform/gdi/symbol_font.h"
#include "platform/sound/play_sound.h"
#include "strategy/ui/user_script_dialogs.h"

namespace indicator_sheet {

namespace {

QString L(const char* russian, const char* english) { return QString::fromStdString(LocalizedText(russian, english)); }

// A COLORREF keeps red in its lowest byte, so the hex digits read blue, green, red: 0x0080FF gives
// red 255, green 128, blue 0.
QColor ToQColor(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

QString Hex(COLORREF c) { return QString::asprintf("0x%06X", static_cast<unsigned>(c & 0xFFFFFF)); }

// The same range as the symbol grid, whose 16 x 14 = 224 cells start at code 32 and end at 255.
bool IsSymbol(int type) { return type >= 32 && type <= 255; }

// The face the symbol codes are drawn in (platform/gdi/symbol_font.h maps
// the "Wingdings" codes onto characters this face has).
QFont SymbolFont(int pixelHeight) {
  QFont font("DejaVu Sans");
  // Qt wants a pixel size above zero, so a height of 0 or less becomes 1.
  font.setPixelSize(std::max(1, pixelHeight));
  return font;
}

std::mutex g_chooserLock;
PlotColorPalette::ColorChooser g_chooser;

std::optional<COLORREF> AskColor(COLORREF current, QWidget* parent) {
  PlotColorPalette::ColorChooser chooser;
  {
    // The chooser is copied under the lock and called after it is released. Called under the lock,
    // a chooser that installs another one would deadlock, and a long dialog would block other
    // callers.
    std::lock_guard lock(g_chooserLock);
    chooser = g_chooser;
  }
  if (chooser) return chooser(current, parent);
  const QColor chosen = QColorDialog::getColor(ToQColor(current), parent);
  // The colour dialog returns an invalid colour when it is cancelled. That becomes an empty
  // result, which callers can tell from black.
  if (!chosen.isValid()) return std::nullopt;
  // The inverse of ToQColor: red goes back into the low byte, and any alpha is dropped.
  return static_cast<COLORREF>(chosen.red() | (chosen.green() << 8) | (chosen.blue() << 16));
}

}  // namespace

// ---- PlotSample

PlotSample::PlotSample(QWidget* parent) : QFrame(parent) {
  setObjectName("1132");
  setFrameStyle(QFrame::Box | QFrame::Plain);
  setMinimumSize(150, 100);
}

void PlotSample::SetColor(COLORREF color) {
  m_color = color;
  update();
}

void PlotSample::SetWidth(int width) {
  // Only a real change drops the font; the next paint of a symbol makes it again at the new
  // height.
  if (width != m_width) m_symbolFont.reset();
  m_width = width;
  update();
}

void PlotSample::SetType(int type) {
  m_type = type;
  update();
}

QString PlotSample::DumpText() const { return QString("type=%1 width=%2 color=%3").arg(m_type).arg(m_width).arg(Hex(m_color)); }

// Draws a white field and two axes, then the curve, the bars or the symbol inside them. At the
// minimum size of 150 x 100 the two insets leave 130 x 80 for the drawing.
void PlotSample::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter painter(this);
  QRect r = rect().adjusted(5, 5, -5, -5);
  painter.fillRect(r, Qt::white);
  painter.setPen(QPen(Qt::black, 1));
  r.adjust(5, 5, -5, -5);
  // GDI rectangles end one pixel outside: the edges sit on left/bottom.
  const int left = r.left(), top = r.top(), right = r.left() + r.width(), bottom = r.top() + r.height();
  painter.drawLine(left, top, left, bottom);
  painter.drawLine(left, bottom, right, bottom);
  if (!IsSymbol(m_type)) {
    painter.setPen(QPen(ToQColor(m_color), m_width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // A type that is neither a curve nor a symbol, 2 to 31 for example, shows the bare axes.
    if (m_type != 0 && m_type != 1) return;
    // Integer division keeps the 30 points evenly spaced and inside the frame: a width of 130
    // gives 131 / 30 = 4 pixels, so the last point lies 116 pixels from the left axis.
    const int step = (r.width() + 1) / 30;
    const double pi = 3.1415;
    double angle = -pi / 2;
    // The 30 steps divide 2.5 pi, so each is about pi / 12. Starting at -pi / 2, the curve leaves
    // the bottom, peaks at i = 12, is down again at i = 24 and ends on the rise.
    const double angleStep = 5 * pi / 2 / 30;
    QPoint previous(left, bottom);
    int x = left;
    for (int i = 0; i < 30; ++i, x += step, angle += angleStep) {
      // Screen y grows downwards, so the sine is turned over: a sine of 1 gives the top and a sine
      // of -1 gives nearly the full height below it.
      const int y = top + static_cast<int>((1 - std::sin(angle)) * r.height() / 2);
      if (m_type == 0) {
        painter.drawLine(previous, QPoint(x, y));
        previous = QPoint(x, y);
      } else {
        painter.drawLine(x, bottom, x, y);
      }
    }
    return;
  }
  // Made at the first symbol paint and kept until the width changes, so repaints and changes of
  // symbol or colour reuse it.
  if (!m_symbolFont) m_symbolFont = SymbolFont(m_width);
  painter.setFont(*m_symbolFont);
  painter.setPen(ToQColor(m_color));
  painter.drawText(r, Qt::AlignCenter, QString::fromStdString(platform::gdi::SymbolText(m_type)));
}

// ---- PlotColorPalette

const std::array<COLORREF, 16>& PlotColorPalette::StandardColors() {
  // Listed in cell order, two to a row. The byte order is blue, green, red, so 0x0000FF is pure
  // red and 0xFF0000 pure blue.
  static const std::array<COLORREF, 16> colors = {0x000000, 0x808080, 0x000080, 0x0000FF, 0x008000, 0x00FF00,
                                                  0x008080, 0x00FFFF, 0x800000, 0xFF0000, 0x800080, 0xFF00FF,
                                                  0x808000, 0xFFFF00, 0xC0C0C0, 0xFFFFFF};
  return colors;
}

void PlotColorPalette::SetColorChooser(ColorChooser chooser) {
  std::lock_guard lock(g_chooserLock);
  g_chooser = std::move(chooser);
}

PlotColorPalette::PlotColorPalette(COLORREF color, PlotSample* sample, QWidget* parent)
    : QWidget(parent), m_sample(sample) {
  setObjectName("1131");
  // Two columns of 19 give 38 pixels; the eight rows and the custom row give 9 x 19 = 171.
  setFixedSize(kColumns * kCell, (kRows + 1) * kCell);
  const auto& colors = StandardColors();
  // A standard colour leaves m_custom at its default, which the custom cell then shows and offers
  // to the chooser.
  const auto found = std::find(colors.begin(), colors.end(), color);
  if (found != colors.end()) {
    m_selected = static_cast<int>(found - colors.begin());
  } else {
    m_custom = color;
    m_selected = kCustom;
  }
}

COLORREF PlotColorPalette::SelectedColor() const {
  // The index is valid because m_selected holds only 0 to 15 or kCustom, which is tested first.
  return m_selected == kCustom ? m_custom : StandardColors()[static_cast<std::size_t>(m_selected)];
}

QString PlotColorPalette::DumpText() const { return QString("selected=%1 custom=%2").arg(m_selected).arg(Hex(m_custom)); }

// Squares are 16 pixels in a 19-pixel pitch, which leaves a gap between neighbours. Index 5 is
// column 1, row 2, so its square starts at (19, 38). The custom square spans both columns, 35
// pixels wide.
QRect PlotColorPalette::CellSquare(int index) const {
  const int side = kCell - kInset;
  if (index == kCustom) return QRect(0, kRows * kCell, side + kCell, side);
  return QRect((index % kColumns) * kCell, (index / kColumns) * kCell, side, side);
}

void PlotColorPalette::ClickAt(int x, int y) {
  // Division rounds towards zero, so without this test a click at x = -5 would count as column 0.
  if (x < 0 || y < 0) return;
  const int column = x / kCell, row = y / kCell;
  if (column >= kColumns || row > kRows) return;
  // Whole 19-pixel cells count, gaps included: (25, 40) is column 1, row 2, index 5. Row 8 is the
  // custom cell in either column.
  if (row < kRows) {
    m_selected = kColumns * row + column;
  } else {
    // The custom cell is marked while the chooser is open; a cancel puts the old selection back
    // and leaves the custom colour alone.
    const int previous = m_selected;
    m_selected = kCustom;
    update();
    if (const auto chosen = AskColor(m_custom, this))
      m_custom = *chosen;
    else
      m_selected = previous;
  }
  if (m_sample) m_sample->SetColor(SelectedColor());
  update();
}

void PlotColorPalette::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) ClickAt(event->position().toPoint().x(), event->position().toPoint().y());
}

void PlotColorPalette::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The upper bound is inclusive: index 16 is the custom cell.
  for (int index = 0; index <= kCustom; ++index) {
    const QRect square = CellSquare(index);
    // The sunken panel is drawn first and the colour is filled 3 pixels further in, so the panel's
    // edge stays visible as the selection mark.
    if (index == m_selected) qDrawShadePanel(&painter, square, palette(), true, 1);
    const COLORREF color = index == kCustom ? m_custom : StandardColors()[static_cast<std::size_t>(index)];
    painter.fillRect(square.adjusted(kInset, kInset, -kInset, -kInset), ToQColor(color));
  }
}

// ---- WidthSteps

WidthSteps::WidthSteps(QWidget* parent) : QWidget(parent) {
  setObjectName("1134");
  setFixedSize(18, 24);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (const bool up : {true, false}) {
    auto* button = new QToolButton(this);
    button->setArrowType(up ? Qt::UpArrow : Qt::DownArrow);
    button->setFixedSize(18, 12);
    connect(button, &QToolButton::clicked, this, up ? &WidthSteps::stepUp : &WidthSteps::stepDown);
    layout->addWidget(button);
  }
}

// ---- SymbolGrid

SymbolGrid::SymbolGrid(int code, QWidget* parent) : QWidget(parent), m_code(code) {
  setObjectName("1228");
  // 16 x 24 = 384 by 14 x 24 = 336 pixels. The size is fixed, so laying out once is enough.
  setFixedSize(kColumns * 24, kRows * 24);
}

QString SymbolGrid::DumpText() const { return QString("code=%1").arg(m_code); }

QRect SymbolGrid::CellRect(int row, int column) const {
  return QRect(column * m_cellWidth, row * m_cellHeight, m_cellWidth, m_cellHeight);
}

void SymbolGrid::LayOut() {
  // Called from both the show and the paint event; the flag makes whichever comes first do the
  // work.
  if (!m_layoutPending) return;
  m_cellWidth = width() / kColumns;
  m_cellHeight = height() / kRows;
  m_font = SymbolFont(m_cellHeight);
  m_layoutPending = false;
}

void SymbolGrid::showEvent(QShowEvent* event) {
  // Shown, the grid has its size: the cells are known before the first
  // paint reaches it (an offscreen window may paint late).
  LayOut();
  QWidget::showEvent(event);
}

void SymbolGrid::paintEvent(QPaintEvent*) {
  LayOut();
  QPainter painter(this);
  painter.setFont(m_font);
  const int gridWidth = kColumns * m_cellWidth, gridHeight = kRows * m_cellHeight;
  painter.setPen(Qt::black);
  painter.setBrush(Qt::white);
  painter.drawRect(0, 0, gridWidth - 1, gridHeight - 1);
  for (int row = 0; row < kRows; ++row) {
    if (row > 0) painter.drawLine(0, row * m_cellHeight, gridWidth, row * m_cellHeight);
    for (int column = 0; column < kColumns; ++column) {
      const int code = 32 + kColumns * row + column;
      const QRect cell = CellRect(row, column);
      // The chosen cell is filled blue with a white symbol. A code outside 32 to 255 matches no
      // cell, so nothing is marked.
      if (code == m_code) {
        painter.fillRect(cell, QColor(0, 0, 255));
        painter.setPen(Qt::white);
      }
      painter.drawText(cell, Qt::AlignCenter, QString::fromStdString(platform::gdi::SymbolText(code)));
      // Back to black, as the grid lines and the following symbols share this pen.
      painter.setPen(Qt::black);
      // Each vertical line runs the full height of the grid, so drawing them during the first row
      // is enough.
      if (row == 0 && column > 0) painter.drawLine(cell.left(), 0, cell.left(), gridHeight);
    }
  }
}

void SymbolGrid::ChooseAt(int x, int y) {
  // The mouse is grabbed during a drag, so positions outside the grid do arrive. They are ignored
  // and the last code stays chosen.
  if (m_layoutPending || x < 0 || y < 0 || m_cellWidth <= 0 || m_cellHeight <= 0) return;
  const int row = y / m_cellHeight, column = x / m_cellWidth;
  if (row >= kRows || column >= kColumns) return;
  // With 24-pixel cells, (340, 170) is column 14, row 7: 32 + 16 * 7 + 14 = 158.
  const int code = 32 + kColumns * row + column;
  if (code == m_code) return;
  m_code = code;
  update();
}

void SymbolGrid::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || m_tracking) return;
  m_tracking = true;
  // The grab keeps moves and the release coming here when the pointer leaves the grid;
  // mouseReleaseEvent must give it back.
  grabMouse();
  ChooseAt(event->position().toPoint().x(), event->position().toPoint().y());
}

void SymbolGrid::mouseMoveEvent(QMouseEvent* event) {
  if (m_tracking) ChooseAt(event->position().toPoint().x(), event->position().toPoint().y());
}

void SymbolGrid::mouseReleaseEvent(QMouseEvent* event) {
  if (!m_tracking) return;
  m_tracking = false;
  releaseMouse();
  ChooseAt(event->position().toPoint().x(), event->position().toPoint().y());
}

// ---- Dlg_UserInd_PlotSymbol

Dlg_UserInd_PlotSymbol::Dlg_UserInd_PlotSymbol(int code, QWidget* parent) : QDialog(parent) {
  setObjectName("Dlg_UserInd_PlotSymbol");
  setWindowTitle(L("Точечный график", "Symbol plot"));
  auto* layout = new QVBoxLayout(this);
  auto* group = new QGroupBox(L("Выберите символ", "Choose a symbol"), this);
  auto* inner = new QVBoxLayout(group);
  m_grid = new SymbolGrid(code, group);
  inner->addWidget(m_grid);
  layout->addWidget(group);
  script_dialogs::AddOkCancel(*this, *layout);
}

// ---- CUserIndPlotProps

CUserIndPlotProps::CUserIndPlotProps(script::EL_PlotSettings& plot, QWidget* parent)
    : SheetPage(parent), m_plot(plot) {
  auto* layout = new QHBoxLayout(this);
  m_sample = new PlotSample(this);
  m_sample->SetColor(plot.colour);
  m_sample->SetWidth(plot.width);
  m_sample->SetType(plot.style);
  m_palette = new PlotColorPalette(plot.colour, m_sample, this);
  // Colours that are not in the palette come in as its custom colour.
  m_sample->SetColor(m_palette->SelectedColor());
  auto* colours = new QGroupBox(L("Цвет", "Colour"), this);
  auto* colourLayout = new QVBoxLayout(colours);
  colourLayout->addWidget(m_palette);
  layout->addWidget(colours);

  auto* right = new QVBoxLayout;
  auto* sampleRow = new QHBoxLayout;
  sampleRow->addWidget(m_sample, 1);
  auto* steps = new WidthSteps(this);
  sampleRow->addWidget(steps, 0, Qt::AlignTop);
  right->addLayout(sampleRow);
  auto* types = new QGroupBox(L("Тип", "Type"), this);
  auto* typeLayout = new QVBoxLayout(types);
  QRadioButton* buttons[3];
  const char* ids[] = {"1135", "1136", "1226"};
  const QString texts[] = {L("Линия", "Line"), L("Гистограмма", "Histogram"), L("Точки", "Points")};
  for (int i = 0; i < 3; ++i) {
    buttons[i] = new QRadioButton(texts[i], types);
    buttons[i]->setObjectName(ids[i]);
    typeLayout->addWidget(buttons[i]);
  }
  // Maps the style to a button: 0, 1 and any symbol code, so 158 gives 2. Other values pass
  // through, and the test below keeps those outside 0 to 2 from indexing the array.
  const int index = plot.style == 0 ? 0 : plot.style == 1 ? 1 : IsSymbol(plot.style) ? 2 : plot.style;
  if (index >= 0 && index <= 2) buttons[index]->setChecked(true);
  right->addWidget(types);
  right->addStretch();
  layout->addLayout(right, 1);

  // The handlers follow `clicked`, which setChecked does not emit, so opening the page neither
  // resets the width nor opens the picker. A click on the already checked Points button does emit
  // it and opens the picker again.
  connect(buttons[0], &QRadioButton::clicked, this, &CUserIndPlotProps::OnLine);
  connect(buttons[1], &QRadioButton::clicked, this, &CUserIndPlotProps::OnHistogram);
  connect(buttons[2], &QRadioButton::clicked, this, &CUserIndPlotProps::OnSymbols);
  connect(steps, &WidthSteps::stepped, this, &CUserIndPlotProps::OnWidthStep);
}

void CUserIndPlotProps::OnLine() {
  m_sample->SetType(0);
  // A symbol's width is a font height; kept as a pen width, it would draw a very thick line.
  m_sample->SetWidth(1);
}

void CUserIndPlotProps::OnHistogram() {
  m_sample->SetType(1);
  m_sample->SetWidth(1);
}

void CUserIndPlotProps::OnSymbols() {
  if (!IsSymbol(m_sample->Type())) {
    // The switch stays even when the picker is then cancelled.
    m_sample->SetType(m_lastSymbol);
    // Coming from a line or histogram, the pen width would make a tiny symbol, so it starts at 12
    // pixels. A plot that is already a symbol keeps its size.
    m_sample->SetWidth(12);
  }
  Dlg_UserInd_PlotSymbol picker(m_sample->Type(), this);
  if (script_dialogs::RunDialog(picker) != QDialog::Accepted) return;
  m_lastSymbol = picker.Code();
  m_sample->SetType(picker.Code());
}

void CUserIndPlotProps::OnWidthStep(int delta) {
  const int width = m_sample->Width() + delta;
  // Widths stay within 1 to 99; a step beyond either end beeps and changes nothing.
  if (width <= 0 || width >= 100) {
    platform::sound::Beep(450, 50);
    return;
  }
  m_sample->SetWidth(width);
}

void CUserIndPlotProps::OnOK() {
  // The only place that changes the plot's settings, so a sheet closed without OK leaves them as
  // they were.
  m_plot.colour = m_sample->Color();
  m_plot.width = m_sample->Width();
  m_plot.style = m_sample->Type();
}

}  // namespace indicator_sheet
