#pragma once
// Dlg_ViewDebugOutput: the window that shows a chart's script output (the
// lines its scripts' PRINT statements wrote) in a read-only edit (1231),
// with "Очистить" (1232) below it. While it is open the chart's output
// listener posts WM_USER+201 to its window when the output changed; the
// window then fetches it and scrolls to the last line.
#include <QDialog>
#include <string>

#include "platform/ui/program_messages.h"
#include "platform/ui/window_messages.h"
#include "strategy/script_host_ui.h"

class QPlainTextEdit;

// What the window shows and clears: the chart's output.
using ScriptOutputHolder = ScriptOutputSource;

class Dlg_ViewDebugOutput : public QDialog {
  Q_OBJECT
 public:
  static constexpr platform::ui::UINT kOutputChanged = platform::ui::msg::kOutputChanged;

  explicit Dlg_ViewDebugOutput(ScriptOutputHolder& chart, QWidget* parent = nullptr);
  ~Dlg_ViewDebugOutput() override;

  // Where the chart sends kOutputChanged.
  platform::ui::WindowHandle Handle() const { return m_handle; }
  QPlainTextEdit* Text() const { return m_text; }
  // Fetches the output, shows it and scrolls to its last line.
  void Refresh();
  void OnClear();

 private:
  ScriptOutputHolder& m_chart;
  QPlainTextEdit* m_text;
  platform::ui::WindowHandle m_handle = platform::ui::kNoWindow;
};
