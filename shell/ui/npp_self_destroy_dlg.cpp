/*
 * OK and Cancel each record a result and meet in DestroyWindow, which hides the dialog and leaves
 * its deletion to the event loop. Enter is routed to a button or to OnOK.
 */
#include "shell/ui/npp_self_destroy_dlg.h"

#include <QKeyEvent>
#include <QPushButton>

Npp_SelfDestroyDlg::Npp_SelfDestroyDlg(int templateId, QWidget* parent)
    : QDialog(parent), m_templateId(templateId) {
  setModal(false);
}

void Npp_SelfDestroyDlg::Create() {
  show();
  raise();
  activateWindow();
}

void Npp_SelfDestroyDlg::OnOK() {
  if (m_destroying) return;
  DoDataExchange(true);  // a failed exchange closes all the same
  setResult(QDialog::Accepted);
  DestroyWindow();
}

void Npp_SelfDestroyDlg::OnCancel() {
  if (m_destroying) return;
  setResult(QDialog::Rejected);
  DestroyWindow();
}

void Npp_SelfDestroyDlg::DestroyWindow() {
  if (m_destroying) return;
  // Set before anything else, so a close request arriving before the deferred deletion returns at
  // once.
  m_destroying = true;
  hide();
  PostNcDestroy();
}

void Npp_SelfDestroyDlg::PostNcDestroy() { deleteLater(); }

void Npp_SelfDestroyDlg::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (!enter || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
    QDialog::keyPressEvent(event);
    return;
  }
  for (QPushButton* button : findChildren<QPushButton*>())
    if (button->isDefault() && button->isVisible()) {
      // A disabled default button still uses up Enter; OnOK does not run in its place.
      if (button->isEnabled()) button->click();
      return;
    }
  OnOK();
}
