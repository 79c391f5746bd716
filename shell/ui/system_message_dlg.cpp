/*
 * Shows one message and its time in read-only fields, filling them from the stored strings once
 * the widgets exist, and closes through accept when OK is clicked.
 */
#include "shell/ui/system_message_dlg.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

Dlg_SystemMessage::Dlg_SystemMessage(std::string message, std::string timeText, QWidget* parent)
    : Npp_SelfDestroyDlg(kTemplate, parent), m_message(std::move(message)), m_timeText(std::move(timeText)) {
  setWindowTitle("Системное сообщение");
  m_time = new QLineEdit(this);
  m_time->setObjectName("1001");
  m_time->setReadOnly(true);
  m_time->setMaximumWidth(130);
  m_text = new QPlainTextEdit(this);
  m_text->setObjectName("1000");
  m_text->setReadOnly(true);
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("1");
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &Dlg_SystemMessage::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_time, 0, Qt::AlignLeft);
  layout->addWidget(m_text, 1);
  layout->addWidget(ok, 0, Qt::AlignHCenter);
  resize(372, 250);
  // Must follow the creation of m_time and m_text, which it writes to.
  DoDataExchange(false);
}

// Copies one way, from the strings to the fields; with save true it changes nothing and still
// reports success.
bool Dlg_SystemMessage::DoDataExchange(bool save) {
  if (!save) {
    m_time->setText(QString::fromStdString(m_timeText));
    m_text->setPlainText(QString::fromStdString(m_message));
  }
  return true;
}
