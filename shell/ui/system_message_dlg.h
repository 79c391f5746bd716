#pragma once
// "Системное сообщение": one window per new system message, with its time
// and text; it deletes itself when closed.
#include <string>

#include "shell/ui/npp_self_destroy_dlg.h"

class QLineEdit;
class QPlainTextEdit;

class Dlg_SystemMessage : public Npp_SelfDestroyDlg {
  Q_OBJECT
 public:
  static constexpr int kTemplate = 233;
  Dlg_SystemMessage(std::string message, std::string timeText, QWidget* parent);

  const std::string& Message() const { return m_message; }
  const std::string& TimeText() const { return m_timeText; }

 protected:
  bool DoDataExchange(bool save) override;

 private:
  std::string m_message;
  std::string m_timeText;
  QLineEdit* m_time;
  QPlainTextEdit* m_text;
};
