#pragma once
// The shell's small dialogs: the saving notice, the screen name, the
// one-line prompt, the window-type chooser, the about box, the exit notice
// the sound settings and the grid properties.
#include <QDialog>
#include <string>

#include "platform/gdi/gdi_types.h"
#include "platform/qt/image_list.h"

class KColorPickBtn;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;

// "Saving Screen...", shown while the current screen is written.
class CSavingScreenDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CSavingScreenDlg(QWidget* parent = nullptr);
};

// "Enter screen name": any name is taken but an empty or blank one, which OK
// refuses with a box (the dialog stays open); Esc cancels.
class ScreenNameDlg : public QDialog {
  Q_OBJECT
 public:
  ScreenNameDlg(const std::string& name, QWidget* parent = nullptr);
  const std::string& Name() const { return m_name; }
  void accept() override;

 private:
  std::string m_name;
  QLineEdit* m_edit;
};

// "Prompt": one value asked with a caption and a prompt text.
class CPromptDlg : public QDialog {
  Q_OBJECT
 public:
  CPromptDlg(const std::string& caption, const std::string& prompt, const std::string& value,
             QWidget* parent = nullptr);
  const std::string& Value() const { return m_value; }
  void accept() override;

 private:
  std::string m_value;
  QLineEdit* m_edit;
};

// "Выбрать содержание окна": the window type a view becomes.
class Npp_SelectViewDlg : public QDialog {
  Q_OBJECT
 public:
  explicit Npp_SelectViewDlg(QWidget* parent = nullptr);
  // The chosen window type; 0 until OK.
  int Result() const { return m_result; }
  QListWidget* List() const { return m_list; }
  void accept() override;

 private:
  platform::qt::KImageList m_images;
  QListWidget* m_list;
  int m_result = 0;
};

class Dlg_About : public QDialog {
  Q_OBJECT
 public:
  explicit Dlg_About(QWidget* parent = nullptr);
};

// "Exiting Corvant Pro...", shown while the program shuts down.
class CExitDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CExitDlg(QWidget* parent = nullptr);
};

// "Настройка звуковых сигналов": the three sound switches of SoundSettings.
class Dlg_SoundsSetup : public QDialog {
  Q_OBJECT
 public:
  explicit Dlg_SoundsSetup(QWidget* parent = nullptr);
  void accept() override;

 private:
  QCheckBox* m_news;
  QCheckBox* m_sysMsg;
  QCheckBox* m_stratOrder;
};

// "Grid Properties": a table's cell background colour and font size index
// (0 "Smallest" .. 5 "Huge"). The caller reads both after OK.
class Dlg_GridProperties : public QDialog {
  Q_OBJECT
 public:
  Dlg_GridProperties(platform::gdi::COLORREF color, int fontSize, QWidget* parent = nullptr);
  platform::gdi::COLORREF Color() const { return m_color; }
  int FontSize() const { return m_fontSize; }
  KColorPickBtn* ColorButton() const { return m_colorButton; }
  void accept() override;

 private:
  platform::gdi::COLORREF m_color;
  int m_fontSize;
  KColorPickBtn* m_colorButton;
  QComboBox* m_fontSizeBox;
};
