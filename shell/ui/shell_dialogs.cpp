/*
 * Builds small modal-style dialogs of the shell from Qt widgets, without form files. Each
 * constructor fills its controls from the values it is given or from the global sound settings,
 * and a shared helper adds the bottom button row. Where a dialog has a result, its accept()
 * override copies the controls back into members or into those settings, and then calls
 * QDialog::accept() to close. Cancel and Esc go through reject(), which is not overridden here, so
 * the starting values stay as they were.
 */
#include "shell/ui/shell_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/localized_text.h"
#include "foundation/sound_settings.h"
#include "platform/ui/dialogs.h"
#include "shell/core/window_titles.h"
#include "shell/ui/small_controls.h"

namespace {

// fromStdString reads the bytes as UTF-8, and toStdString in the accept() methods writes UTF-8, so
// Cyrillic text survives the round trip.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// The id becomes the Qt object name, by which a child lookup can find the button; isDefault makes
// Enter press it.
QPushButton* Button(const char* id, const QString& text, QWidget* parent, bool isDefault = false) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(id);
  b->setDefault(isDefault);
  return b;
}

// OK (and Cancel) at the bottom right of a dialog.
QHBoxLayout* OkCancel(QDialog* dialog, bool cancel = true) {
  // The row has no parent yet: the caller has to pass it to addLayout, which takes it over.
  auto* row = new QHBoxLayout;
  row->addStretch();
  auto* ok = Button("1", "OK", dialog, true);
  // accept() is virtual, so the click runs the override of the dialog's own class, with its checks
  // and copying, although the base method is named here.
  QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  row->addWidget(ok);
  if (cancel) {
    auto* c = Button("2", "Отмена", dialog);
    QObject::connect(c, &QPushButton::clicked, dialog, &QDialog::reject);
    row->addWidget(c);
  }
  return row;
}

// A null id leaves the object name empty, for labels that need no lookup.
QLabel* Label(const char* id, const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  if (id) l->setObjectName(id);
  return l;
}

}  // namespace

// With neither frame nor buttons there is nothing to click, so the code that shows this window has
// to take it down.
CSavingScreenDlg::CSavingScreenDlg(QWidget* parent) : QDialog(parent, Qt::FramelessWindowHint) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label(nullptr, "Saving Screen...", this), 0, Qt::AlignCenter);
}

ScreenNameDlg::ScreenNameDlg(const std::string& name, QWidget* parent) : QDialog(parent), m_name(name) {
  setWindowTitle("Enter screen name");
  m_edit = new QLineEdit(Q(name), this);
  m_edit->setObjectName("1000");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_edit);
  layout->addLayout(OkCancel(this, false));  // no Cancel button: Esc cancels
}

void ScreenNameDlg::accept() {
  // A blank name gives a blank tab and a title with nothing where the
  // screen's name belongs: it is refused here, and the dialog stays.
  if (m_edit->text().trimmed().isEmpty()) {
    platform::ui::ShowNotice(windowTitle().toStdString(),
                             LocalizedText("Введите имя экрана: пустое имя не подходит.",
                                           "Enter a screen name: an empty one will not do."),
                             platform::ui::NoticeKind::Warning);
    m_edit->setFocus();
    m_edit->selectAll();
    return;
  }
  // Only the check above trims: the name is kept as typed, so " Main " keeps both its spaces.
  m_name = m_edit->text().toStdString();
  QDialog::accept();
}

CPromptDlg::CPromptDlg(const std::string& caption, const std::string& prompt, const std::string& value,
                       QWidget* parent)
    : QDialog(parent), m_value(value) {
  setWindowTitle(Q(caption));
  m_edit = new QLineEdit(Q(value), this);
  m_edit->setObjectName("1002");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label("1124", Q(prompt), this));
  layout->addWidget(m_edit);
  layout->addLayout(OkCancel(this));
}

// Unlike the screen name, an empty value is accepted here.
void CPromptDlg::accept() {
  m_value = m_edit->text().toStdString();
  QDialog::accept();
}

Npp_SelectViewDlg::Npp_SelectViewDlg(QWidget* parent)
    : QDialog(parent), m_images("window_types", 19, 16, 236, 233, 216, platform::qt::ILC_MASK) {
  setWindowTitle("Выбрать содержание окна");
  m_list = new QListWidget(this);
  m_list->setObjectName("1199");
  m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_list->setIconSize(QSize(19, 16));
  for (const auto& entry : ChoosableWindowTypes()) {
    auto* item = new QListWidgetItem(Q(entry.title));
    // The type travels with the item, because sorting below changes the row numbers and the row no
    // longer tells which entry it came from.
    item->setData(Qt::UserRole, entry.type);
    // A type without a picture keeps the picture's room, so that every
    // title starts at the same place.
    QPixmap picture(m_list->iconSize());
    if (entry.image >= 0) picture = QPixmap::fromImage(m_images.Image(entry.image));
    else picture.fill(Qt::transparent);
    item->setIcon(QIcon(picture));
    m_list->addItem(item);
  }
  m_list->sortItems(Qt::AscendingOrder);
  // MatchFixedString compares the whole title without regard to case. When the list has no such
  // title nothing is preselected, and OK then leads to the notice in accept().
  const auto empty = m_list->findItems(Q(GetEmptyWindowTitle()), Qt::MatchFixedString);
  if (!empty.isEmpty()) m_list->setCurrentItem(empty.front());
  connect(m_list, &QListWidget::itemDoubleClicked, this, &Npp_SelectViewDlg::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_list);
  layout->addLayout(OkCancel(this));
}

// Several rows can be selected, but the first one from the top in sorted order wins: with rows 2
// and 5 selected, the type of row 2 is the result.
void Npp_SelectViewDlg::accept() {
  for (int row = 0; row < m_list->count(); ++row)
    if (m_list->item(row)->isSelected()) {
      m_result = m_list->item(row)->data(Qt::UserRole).toInt();
      QDialog::accept();
      return;
    }
  // Reached only when no row is selected: QDialog::accept() is not called, so the dialog stays
  // open and m_result keeps its value.
  platform::ui::ShowNotice(windowTitle().toStdString(),
                           LocalizedText("Не выбран тип окна!", "Please select a frame type"),
                           platform::ui::NoticeKind::Warning);
}

Dlg_About::Dlg_About(QWidget* parent) : QDialog(parent) {
  setWindowTitle("About Corvant Pro");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label(nullptr, "Corvant Pro — торговый терминал дилингового центра", this));
  layout->addWidget(Label(nullptr, "Created by: the Corvant developers", this));
  layout->addLayout(OkCancel(this, false));
}

CExitDlg::CExitDlg(QWidget* parent) : QDialog(parent, Qt::FramelessWindowHint) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label(nullptr, "Exiting Corvant Pro...", this), 0, Qt::AlignCenter);
}

Dlg_SoundsSetup::Dlg_SoundsSetup(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Настройка звуковых сигналов");
  const auto& s = SoundSettings::Global();
  auto* group = new QGroupBox("Подавать сигнал при", this);
  // The boxes are children of the group, whose own layout places them; the dialog's layout handles
  // only the group and the buttons.
  m_news = new QCheckBox("Постулении новости", group);
  m_news->setObjectName("1229");
  m_news->setChecked(s.news);
  m_sysMsg = new QCheckBox("Постулении системного сообщения", group);
  m_sysMsg->setObjectName("1230");
  m_sysMsg->setChecked(s.sysMsg);
  m_stratOrder = new QCheckBox("Выставлении ордера из стратегии", group);
  m_stratOrder->setObjectName("1256");
  m_stratOrder->setChecked(s.stratOrder);
  auto* boxes = new QVBoxLayout(group);
  boxes->addWidget(m_news);
  boxes->addWidget(m_sysMsg);
  boxes->addWidget(m_stratOrder);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addLayout(OkCancel(this));
}

void Dlg_SoundsSetup::accept() {
  // This has to be a reference: with a copy, the three assignments would be lost when the method
  // returns.
  auto& s = SoundSettings::Global();
  s.news = m_news->isChecked();
  s.sysMsg = m_sysMsg->isChecked();
  s.stratOrder = m_stratOrder->isChecked();
  QDialog::accept();
}

Dlg_GridProperties::Dlg_GridProperties(platform::gdi::COLORREF color, int fontSize, QWidget* parent)
    : QDialog(parent), m_color(color), m_fontSize(fontSize) {
  setWindowTitle("Grid Properties");
  m_colorButton = new KColorPickBtn(color, this);
  m_colorButton->setObjectName("1019");
  m_fontSizeBox = new QComboBox(this);
  m_fontSizeBox->setObjectName("1002");
  // The items go in before the index is set: with an empty box count() is 0 and every size would
  // give -1. With the six entries, 5 selects "Huge" and 6 gives -1. The explicit -1 matters too,
  // since filling an empty combo box selects its first entry.
  m_fontSizeBox->addItems({"Smallest", "Smaller", "Normal", "Larger", "Largest", "Huge"});
  // An index the list does not hold shows no selection.
  m_fontSizeBox->setCurrentIndex(fontSize >= 0 && fontSize < m_fontSizeBox->count() ? fontSize : -1);
  auto* form = new QFormLayout;
  form->addRow(Label(nullptr, "Color:", this), m_colorButton);
  form->addRow(Label(nullptr, "Font size:", this), m_fontSizeBox);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(OkCancel(this));
}

void Dlg_GridProperties::accept() {
  // The colour is taken over without a check, as the button holds one from the start.
  m_color = m_colorButton->Color();
  // With nothing selected the size the dialog was opened with stays: the
  // grid must never be handed an index outside its six sizes.
  if (m_fontSizeBox->currentIndex() >= 0) m_fontSize = m_fontSizeBox->currentIndex();
  QDialog::accept();
}
