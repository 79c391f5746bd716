#pragma once
// The property sheets of the drawing objects, the text label's sheet and
// the two ruler dialogs, installed into the chart engine's seams
// (Gpp_ChartDialogs, PriceRuler and TimeRuler). Every sheet runs through
// RunChartSheet, so tests and the harness can script it.
#include <QString>
#include <cstdint>
#include <string>

#include "chart/pen_font.h"
#include "chart/ui/chart_properties_sheet.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class KColorPickBtn;

// "Текст": the label's text.
class Gpp_TextPropsDlg_TPg : public Gpp_SheetPage {
  Q_OBJECT
 public:
  Gpp_TextPropsDlg_TPg(const std::string& text, QWidget* parent = nullptr);
  std::string text() const;

 private:
  QPlainTextEdit* m_text;
};

// "Вид": colour, face, angle, size, alignment and style of the label's
// font. The faces are the scalable families; fields the user leaves as
// shown keep the font's own value.
class Gpp_TextPropsDlg_VPg : public Gpp_SheetPage {
  Q_OBJECT
 public:
  Gpp_TextPropsDlg_VPg(const Gpp_Font& font, QWidget* parent = nullptr);
  bool validate() override;
  bool leave() override { return validate(); }
  void apply() override;
  const Gpp_Font& font() const { return m_font; }

 private:
  Gpp_Font m_font;
  KColorPickBtn* m_color;
  QComboBox* m_face;
  int m_faceShown;
  QLineEdit* m_angle;
  QString m_angleShown;
  QLineEdit* m_size;
  QString m_sizeShown;
  QRadioButton* m_align[3];
  QCheckBox* m_italic;
  QCheckBox* m_bold;
  QCheckBox* m_underline;
  QCheckBox* m_strikeOut;
};

// The page a text sheet closed with OK was on: where the next one opens.
int Gpp_TextSheetLastPage();
void Gpp_SetTextSheetLastPage(int page);

// Installs the sheets and dialogs into the chart engine.
void InstallChartObjectSheets();
