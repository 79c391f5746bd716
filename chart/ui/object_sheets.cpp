/*
 * Builds and runs the modal property sheets of the chart's drawing objects and the two rulers, and
 * hands the confirmed values back. Each editor takes the caller's values by reference, fills pages
 * from them, runs the sheet through RunChartSheet, and copies the pages' results out only after
 * Accepted, so a cancel returns false with the arguments as they were. The Fibonacci levels are
 * the exception: their page holds the caller's list by reference and writes it itself on OK. The
 * text sheets share one remembered page index. InstallChartObjectSheets must run before the chart
 * can reach these editors, which are otherwise private to this unit.
 */
#include "chart/ui/object_sheets.h"

#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>
#include <numbers>

#include "chart/chart_dialogs.h"
#include "chart/fibo_levels.h"
#include "chart/price_ruler.h"
#include "chart/time_ruler.h"
#include "chart/ui/object_pages.h"
#include "foundation/localized_text.h"
#include "shell/ui/small_controls.h"

namespace {

// Hands back the same pointer with its own type, so a control can be created, named and stored in
// one expression. The names are how code outside a page can find its controls with findChild, so
// changing one breaks such a lookup.
template <class W>
W* Named(W* widget, const char* id) {
  widget->setObjectName(id);
  return widget;
}

QString Res(unsigned id) { return QString::fromStdString(RuResString(id).GetText()); }

// The sheets' parent: the window the user is working in.
QWidget* DialogParent() { return QApplication::activeWindow(); }

// Shared by every text sheet of the process, not kept per label. EditText writes it only after OK;
// Gpp_SetTextSheetLastPage can set it from outside.
int g_textSheetPage = 0;

// An object's sheet shows all its tabs at once.
void ShowAllTabs(Gpp_ChartPropertiesSheet& sheet) { sheet.tabs()->setUsesScrollButtons(false); }

// The pages every Fibonacci sheet shares, made in one place; the sheet
// adds them in its own order.
struct FiboPages {
  // In the first initialiser the name outside the parentheses is the member page and the one
  // inside is the parameter, the caller's level list. The pages are created with the sheet as
  // parent, so the sheet frees them and this struct only borrows the pointers: it must not be used
  // after the sheet is gone.
  FiboPages(Gpp_FiboLevels& levels, const Gpp_LinePoints& p, const Gpp_Pen& linePen, const Gpp_Pen& levelPen,
            QWidget* sheet)
      : levels(new Gpp_FiboLevelsPg(levels, sheet)),
        mainLine(new Gpp_LinePropsPg(linePen, sheet)),
        fiboLines(new Gpp_LinePropsPg(levelPen, sheet)),
        point1(new Gpp_PositionPropPg(p.val1, p.time1, false, false, sheet)),
        point2(new Gpp_PositionPropPg(p.val2, p.time2, false, false, sheet)) {}
  // The retracement's and the arcs' page order: their general page sits
  // between the first point and the levels' pen.
  void addAround(Gpp_ChartPropertiesSheet& sheet, Gpp_SheetPage* general) const {
    sheet.addPage(levels, Gpp_FiboLevelsPg::defaultTitle());
    sheet.addPage(mainLine, Res(395));
    sheet.addPage(point1, Res(397));
    sheet.addPage(general, "Общие");
    sheet.addPage(fiboLines, Res(396));
    sheet.addPage(point2, Res(398));
  }
  // What the sheet's OK gives back.
  void read(Gpp_LinePoints& p, Gpp_Pen& linePen, Gpp_Pen& levelPen) const {
    // The levels are missing here on purpose: their page was built on the caller's own list and
    // has already put the rows there when the sheet is accepted. Call this only after Accepted,
    // since before that the pages still hold the opening values.
    p.val1 = point1->price(), p.time1 = point1->time();
    p.val2 = point2->price(), p.time2 = point2->time();
    linePen = mainLine->pen();
    levelPen = fiboLines->pen();
  }
  Gpp_FiboLevelsPg* levels;
  Gpp_LinePropsPg* mainLine;
  Gpp_LinePropsPg* fiboLines;
  Gpp_PositionPropPg* point1;
  Gpp_PositionPropPg* point2;
};

bool EditVLine(std::int32_t& time, Gpp_Pen& pen) {
  Gpp_ChartPropertiesSheet sheet(Res(404), DialogParent());
  auto* penPage = new Gpp_LinePropsPg(pen, &sheet);
  // A vertical line has no price, so the page gets a dummy 0 with the price hidden, and only its
  // time is read back.
  auto* position = new Gpp_PositionPropPg(0, time, true, false, &sheet);
  sheet.addPage(penPage, Gpp_LinePropsPg::defaultTitle());
  sheet.addPage(position, Gpp_PositionPropPg::defaultTitle());
  ShowAllTabs(sheet);
  // Anything but OK leaves here, before the first write to the arguments. After OK the pages are
  // still alive, because the sheet is a local that owns them until the function returns; their
  // values have to be copied out before that.
  if (RunChartSheet(sheet) != QDialog::Accepted) return false;
  time = position->time();
  pen = penPage->pen();
  return true;
}

bool EditHLine(double& value, Gpp_Pen& pen) {
  Gpp_ChartPropertiesSheet sheet(Res(403), DialogParent());
  auto* penPage = new Gpp_LinePropsPg(pen, &sheet);
  // The mirror of the vertical line: the time is a hidden dummy 0 and only the price is read back.
  auto* position = new Gpp_PositionPropPg(value, 0, false, true, &sheet);
  sheet.addPage(penPage, Gpp_LinePropsPg::defaultTitle());
  sheet.addPage(position, Gpp_PositionPropPg::defaultTitle());
  ShowAllTabs(sheet);
  if (RunChartSheet(sheet) != QDialog::Accepted) return false;
  value = position->price();
  pen = penPage->pen();
  return true;
}

bool EditCLine(Gpp_LinePoints& p, Gpp_Pen& pen, std::int32_t& prolong1, std::int32_t& prolong2) {
  Gpp_ChartPropertiesSheet sheet(Res(400), DialogParent());
  auto* penPage = new Gpp_LinePropsPg(pen, &sheet);
  auto* point1 = new Gpp_PositionPropPg(p.val1, p.time1, false, false, &sheet);
  auto* point2 = new Gpp_PositionPropPg(p.val2, p.time2, false, false, &sheet);
  // The first flag is the left prolongation and the second the right one; the read-back after OK
  // has to keep the same pairing.
  auto* general = new Gpp_CLineGenPropsPg(prolong1, prolong2, &sheet);
  sheet.addPage(penPage, Gpp_LinePropsPg::defaultTitle());
  sheet.addPage(point1, Res(397));
  sheet.addPage(point2, Res(398));
  sheet.addPage(general, "Общие");
  ShowAllTabs(sheet);
  if (RunChartSheet(sheet) != QDialog::Accepted) return false;
  pen = penPage->pen();
  p.val1 = point1->price(), p.time1 = point1->time();
  p.val2 = point2->price(), p.time2 = point2->time();
  prolong1 = general->prolongLeft();
  prolong2 = general->prolongRight();
  return true;
}

bool EditFiboFan(Gpp_FiboLevels& levels, Gpp_LinePoints& p, Gpp_Pen& linePen, Gpp_Pen& levelPen) {
  Gpp_ChartPropertiesSheet sheet(Res(410), DialogParent());
  // The fan has no general page, so it adds the shared pages itself, with the two pens side by
  // side, instead of going through addAround.
  FiboPages pages(levels, p, linePen, levelPen, &sheet);
  sheet.addPage(pages.levels, Gpp_FiboLevelsPg::defaultTitle());
  sheet.addPage(pages.mainLine, Res(395));
  sheet.addPage(pages.fiboLines, Res(396));
  sheet.addPage(pages.point1, Res(397));
  sheet.addPage(pages.point2, Res(398));
  ShowAllTabs(sheet);
  if (RunChartSheet(sheet) != QDialog::Accepted) return false;
  pages.read(p, linePen, levelPen);
  return true;
}

bool EditFiboArcs(Gpp_FiboLevels& levels, std::int32_t& isEllipse, double& scale, Gpp_LinePoints& p, Gpp_Pen& linePen,
                  Gpp_Pen& levelPen) {
  Gpp_ChartPropertiesSheet sheet(Res(407), DialogParent());
  FiboPages pages(levels, p, linePen, levelPen, &sheet);
  // The general page is not part of FiboPages, so its two values are read separately after
  // pages.read().
  auto* general = new Gpp_FiboArcsGenPg(isEllipse, scale, &sheet);
  pages.addAround(sheet, general);
  ShowAllTabs(sheet);
  if (RunChartSheet(sheet) != QDialog::Accepted) return false;
  pages.read(p, linePen, levelPen);
  isEllipse = general->ellipse();
  scale = general->scale();
  return true;
}

bool EditFiboRetr(Gpp_FiboLevels& levels, bool& isContinuous, Gpp_LinePoints& p, Gpp_Pen& linePen, Gpp_Pen& levelPen) {
  // The program's caption starts with a blank.
  Gpp_ChartPropertiesSheet sheet(" " + Res(399), DialogParent());
  FiboPages pages(levels, p, linePen, levelPen, &sheet);
  auto* general = new Gpp_FiboRetrGenPg(isContinuous, &sheet);
  pages.addAround(sheet, general);
  ShowAllTabs(sheet);
  if (RunChartSheet(sheet) != QDialog::Accepted) return false;
  pages.read(p, linePen, levelPen);
  isContinuous = general->prolong();
  return true;
}

bool EditText(std::string& text, double& price, std::int32_t& time, Gpp_Font& font) {
  Gpp_ChartPropertiesSheet sheet(Res(279), DialogParent());
  auto* textPage = new Gpp_TextPropsDlg_TPg(text, &sheet);
  auto* position = new Gpp_PositionPropPg(price, time, false, false, &sheet);
  auto* look = new Gpp_TextPropsDlg_VPg(font, &sheet);
  sheet.addPage(textPage, "Текст");
  sheet.addPage(position, Gpp_PositionPropPg::defaultTitle());
  sheet.addPage(look, "Вид");
  // Has to follow the addPage calls, since the index refers to pages already in the sheet. After
  // an OK on "Вид" the index is 2, and the next label's sheet opens there.
  sheet.setActivePage(g_textSheetPage);
  ShowAllTabs(sheet);
  if (RunChartSheet(sheet) != QDialog::Accepted) return false;
  // Reached only after OK, so a cancelled sheet does not change where the next one opens.
  g_textSheetPage = sheet.activePage();
  text = textPage->text();
  price = position->price();
  time = position->time();
  font = look->font();
  return true;
}

// A dialog of one page: a sheet without its tab bar.
void HideTabs(Gpp_ChartPropertiesSheet& sheet) {
  // Hiding the bar leaves the single page without its tab, and document mode drops the frame the
  // tab widget would draw around it.
  sheet.tabs()->tabBar()->hide();
  sheet.tabs()->setDocumentMode(true);
}

// "Свойства шкалы цен": the scale fixed between two values.
class PriceRulerPage : public Gpp_SheetPage {
 public:
  PriceRulerPage(double lower, double upper, bool fixed, QWidget* parent)
      : Gpp_SheetPage(parent), m_lower(lower), m_upper(upper) {
    m_fixed = Named(new QCheckBox("Зафиксировать", this), "1188");
    m_fixed->setChecked(fixed);
    auto* range = new QGroupBox("Интервал", this);
    m_from = Named(new QLineEdit(Gpp_ShownNumber("%.15g", lower), range), "1189");
    m_to = Named(new QLineEdit(Gpp_ShownNumber("%.15g", upper), range), "1190");
    // The texts as first shown, kept for apply() to tell an edited field from an untouched one.
    // Fifteen digits do not always give a double back exactly: 0.1 + 0.2 is shown as 0.3, and
    // reading that text would change the limit slightly.
    m_fromShown = m_from->text(), m_toShown = m_to->text();
    auto* rangeGrid = new QGridLayout(range);
    rangeGrid->addWidget(new QLabel("От", range), 0, 0);
    rangeGrid->addWidget(m_from, 0, 1);
    rangeGrid->addWidget(new QLabel("До", range), 1, 0);
    rangeGrid->addWidget(m_to, 1, 1);
    // Shown only: the scale is always linear.
    auto* scale = new QGroupBox("Шкала", this);
    auto* linear = Named(new QRadioButton("Линейная", scale), "1058");
    auto* log = Named(new QRadioButton("Логарифмическая", scale), "1059");
    linear->setChecked(true);
    auto* scaleRows = new QVBoxLayout(scale);
    scaleRows->addWidget(linear);
    scaleRows->addWidget(log);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_fixed);
    layout->addWidget(range);
    layout->addWidget(scale);
  }
  // Only checks: the parsed number is thrown away and apply() reads the texts again. The && stops
  // at the first refused field, so the user sees one message and the focus stays on that field.
  bool validate() override {
    double v = 0;
    return Gpp_ExchangeDouble(m_from, -1e300, 1e300, v) && Gpp_ExchangeDouble(m_to, -1e300, 1e300, v);
  }
  // Each limit is decided on its own, so editing "До" alone leaves the lower limit bit for bit as
  // it was opened.
  void apply() override {
    if (m_from->text() != m_fromShown) m_lower = Gpp_FieldNumber(m_from->text());
    if (m_to->text() != m_toShown) m_upper = Gpp_FieldNumber(m_to->text());
  }
  double lower() const { return m_lower; }
  double upper() const { return m_upper; }
  bool fixed() const { return m_fixed->isChecked(); }

 private:
  double m_lower, m_upper;
  QCheckBox* m_fixed;
  QLineEdit* m_from;
  QLineEdit* m_to;
  QString m_fromShown, m_toShown;
};

bool EditPriceRuler(double& lower, double& upper, bool& fixed) {
  Gpp_ChartPropertiesSheet sheet("Свойства шкалы цен", DialogParent());
  auto* page = new PriceRulerPage(lower, upper, fixed, &sheet);
  sheet.addPage(page, "Свойства шкалы цен");
  HideTabs(sheet);
  ShowAllTabs(sheet);
  if (RunChartSheet(sheet) != QDialog::Accepted) return false;
  lower = page->lower(), upper = page->upper(), fixed = page->fixed();
  return true;
}

bool EditTimeRuler(int& showSupLabel) {
  Gpp_ChartPropertiesSheet sheet("Свойства шкалы времени", DialogParent());
  // One check box needs no page class: the base page serves as it is, and the box is read directly
  // after OK while the sheet still owns it.
  auto* page = new Gpp_SheetPage(&sheet);
  auto* check = Named(new QCheckBox("Показывать крупные деления", page), "1224");
  check->setChecked(showSupLabel != 0);
  (new QVBoxLayout(page))->addWidget(check);
  sheet.addPage(page, "Свойства шкалы времени");
  HideTabs(sheet);
  ShowAllTabs(sheet);
  if (RunChartSheet(sheet) != QDialog::Accepted) return false;
  // The flag is normalised: any non-zero value opens as checked and comes back as 1.
  showSupLabel = check->isChecked() ? 1 : 0;
  return true;
}

}  // namespace

// ---- Text pages ----

Gpp_TextPropsDlg_TPg::Gpp_TextPropsDlg_TPg(const std::string& text, QWidget* parent) : Gpp_SheetPage(parent) {
  m_text = Named(new QPlainTextEdit(QString::fromStdString(text), this), "1021");
  (new QVBoxLayout(this))->addWidget(m_text);
}

// Existing pairs are first reduced to a plain "\n" and then every "\n" is widened, so a line break
// that was already "\r\n" does not become "\r\r\n". "a\nb" comes back as "a\r\nb".
std::string Gpp_TextPropsDlg_TPg::text() const {
  // The label keeps its line breaks as "\r\n".
  return m_text->toPlainText().replace("\r\n", "\n").replace("\n", "\r\n").toStdString();
}

Gpp_TextPropsDlg_VPg::Gpp_TextPropsDlg_VPg(const Gpp_Font& font, QWidget* parent) : Gpp_SheetPage(parent), m_font(font) {
  m_color = Named(new KColorPickBtn(font.colour, this), "1042");
  m_face = Named(new QComboBox(this), "1170");
  // Scalable families stand for the TrueType ones.
  for (const QString& family : QFontDatabase::families())
    if (QFontDatabase::isScalable(family)) m_face->addItem(family);
  // -1 means that no listed family matches the font's face. The first family that begins with the
  // face wins, and an empty face skips the search, because every name begins with an empty string.
  m_faceShown = -1;
  const QString face = QString::fromStdString(font.face);
  for (int i = 0; i < m_face->count() && !face.isEmpty(); ++i)
    if (m_face->itemText(i).startsWith(face)) {
      m_faceShown = i;
      break;
    }
  // Needed for -1 as well: a combo box selects its first item when items are added, which would
  // show a face the font does not have.
  m_face->setCurrentIndex(m_faceShown);
  // Degrees cut down to two decimals; the size truncated.
  const double degrees = std::floor(font.angle * 360 / (2 * std::numbers::pi) * 100) / 100;
  // An angle of 0.5 radians is 28.6479 degrees and shows as 28.64; -0.5 shows as -28.65, since
  // floor goes towards minus infinity. Turning 28.64 back gives about 0.49986, which is why the
  // opening text is kept for comparison.
  m_angle = Named(new QLineEdit(Gpp_ShownNumber("%.2f", degrees), this), "1171");
  m_angleShown = m_angle->text();
  m_size = Named(new QLineEdit(QString::number(static_cast<int>(font.size)), this), "1176");
  m_sizeShown = m_size->text();
  auto* alignment = new QGroupBox("Выравнивание", this);
  m_align[0] = Named(new QRadioButton("Влево", alignment), "1135");
  m_align[1] = Named(new QRadioButton("По центру", alignment), "1131");
  m_align[2] = Named(new QRadioButton("Вправо", alignment), "1173");
  // The index follows the order of m_align: left, centre, right. Any alignment other than centre
  // or right selects left, and OK then stores kLeft.
  const int index = font.alignment == Gpp_Font::kCentre ? 1 : font.alignment == Gpp_Font::kRight ? 2 : 0;
  m_align[index]->setChecked(true);
  auto* alignRows = new QVBoxLayout(alignment);
  for (QRadioButton* r : m_align) alignRows->addWidget(r);
  m_italic = Named(new QCheckBox("Курсив", this), "1174");
  m_bold = Named(new QCheckBox("Жирный", this), "1175");
  m_underline = Named(new QCheckBox("Подчеркнутый", this), "1126");
  m_strikeOut = Named(new QCheckBox("Перечеркнутый", this), "1129");
  m_italic->setChecked(font.italic != 0);
  m_bold->setChecked(font.bold != 0);
  m_underline->setChecked(font.underline != 0);
  m_strikeOut->setChecked(font.strikeOut != 0);
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel("Цвет", this), 0, 0);
  grid->addWidget(m_color, 0, 1);
  grid->addWidget(new QLabel("Шрифт", this), 1, 0);
  grid->addWidget(m_face, 1, 1, 1, 2);
  grid->addWidget(new QLabel("Угол наклона (град)", this), 2, 0);
  grid->addWidget(m_angle, 2, 1);
  grid->addWidget(new QLabel("Размер", this), 3, 0);
  grid->addWidget(m_size, 3, 1);
  // The alignment box spans rows 4 to 7, beside the four style check boxes. A further check box
  // needs a longer span here.
  grid->addWidget(alignment, 4, 0, 4, 1);
  grid->addWidget(m_italic, 4, 1);
  grid->addWidget(m_bold, 5, 1);
  grid->addWidget(m_underline, 6, 1);
  grid->addWidget(m_strikeOut, 7, 1);
  grid->setColumnStretch(2, 1);
}

// The parsed values are dropped; apply() converts the texts itself and relies on this check having
// passed. The angle is checked in degrees, as shown, not in the radians the font stores.
bool Gpp_TextPropsDlg_VPg::validate() {
  double angle = 0;
  int size = 0;
  return Gpp_ExchangeDouble(m_angle, -90, 90, angle) && Gpp_ExchangeInt(m_size, 5, 1000, size);
}

// Works on the page's own copy of the font, which EditText takes through font() after OK. Colour,
// alignment and the style flags are shown without loss, so they are written back unconditionally.
void Gpp_TextPropsDlg_VPg::apply() {
  m_font.colour = m_color->Color();
  m_font.alignment = m_align[1]->isChecked() ? Gpp_Font::kCentre : m_align[2]->isChecked() ? Gpp_Font::kRight : Gpp_Font::kLeft;
  // Face, angle and size only when the user changed them: what they show
  // is cut or may be missing from the list.
  if (m_face->currentIndex() >= 0 && m_face->currentIndex() != m_faceShown) m_font.face = m_face->currentText().toStdString();
  // Degrees back to radians: 45 gives 45 * 2 * pi / 360, about 0.7854.
  if (m_angle->text() != m_angleShown) m_font.angle = Gpp_FieldNumber(m_angle->text()) * 2 * std::numbers::pi / 360;
  if (m_size->text() != m_sizeShown) m_font.size = m_size->text().trimmed().toInt();
  m_font.underline = m_underline->isChecked();
  m_font.strikeOut = m_strikeOut->isChecked();
  m_font.bold = m_bold->isChecked();
  m_font.italic = m_italic->isChecked();
  // Comes last, once every field holds its new value, and runs on each apply, even if nothing was
  // changed.
  m_font.deleteHandle();
}

int Gpp_TextSheetLastPage() { return g_textSheetPage; }

void Gpp_SetTextSheetLastPage(int page) { g_textSheetPage = page; }

// Connects each editor to the hook its object or ruler calls. The signatures must match what the
// setters expect, so a new argument in an editor means a change on the chart's side too.
void InstallChartObjectSheets() {
  Gpp_ChartDialogs::setVLineEditor(EditVLine);
  Gpp_ChartDialogs::setHLineEditor(EditHLine);
  Gpp_ChartDialogs::setCLineEditor(EditCLine);
  Gpp_ChartDialogs::setFiboRetrEditor(EditFiboRetr);
  Gpp_ChartDialogs::setFiboArcsEditor(EditFiboArcs);
  Gpp_ChartDialogs::setFiboFanEditor(EditFiboFan);
  Gpp_ChartDialogs::setTextEditor(EditText);
  PriceRuler::setPropertiesEditor(EditPriceRuler);
  TimeRuler::setPropertiesEditor(EditTimeRuler);
}
