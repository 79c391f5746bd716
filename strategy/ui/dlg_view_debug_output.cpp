/*
 * Mirrors a chart's script output in a read-only text window. A change calls the output listener,
 * which only posts a message; the window handler then calls Refresh, which reads the whole text
 * again. The constructor sets up the handle before the listener that posts to it, and the
 * destructor undoes them in reverse.
 */
#include "strategy/ui/dlg_view_debug_output.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "foundation/localized_text.h"
#include "platform/qt/qt_message_loop.h"

Dlg_ViewDebugOutput::Dlg_ViewDebugOutput(ScriptOutputHolder& chart, QWidget* parent)
    : QDialog(parent), m_chart(chart) {
  setObjectName("Dlg_ViewDebugOutput");
  setWindowTitle(QString::fromStdString(LocalizedText("Отладочный вывод", "Debug output")));
  resize(480, 320);
  auto* layout = new QVBoxLayout(this);
  m_text = new QPlainTextEdit(this);
  m_text->setObjectName("1231");
  m_text->setReadOnly(true);
  m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
  layout->addWidget(m_text);
  auto* clear = new QPushButton(QString::fromStdString(LocalizedText("Очистить", "Clear")), this);
  clear->setObjectName("1232");
  // Buttons in a QDialog are auto-default, so otherwise Enter could clear the output.
  clear->setAutoDefault(false);
  connect(clear, &QPushButton::clicked, this, &Dlg_ViewDebugOutput::OnClear);
  layout->addWidget(clear, 0, Qt::AlignHCenter);
  QPointer<Dlg_ViewDebugOutput> self(this);
  m_handle = platform::ui::CreateWindowHandle(
      platform::qt::QtMessageLoop::Gui(),
      [self](platform::ui::UINT message, platform::ui::WPARAM, platform::ui::LPARAM) -> platform::ui::LRESULT {
        if (self && message == kOutputChanged) self->Refresh();
        return 0;
      });
  // A post to a window that closed meanwhile is dropped.
  const platform::ui::WindowHandle handle = m_handle;
  // Captures the handle by value, not the dialog, so the listener never touches a widget.
  m_chart.SetOutputListener([handle] { platform::ui::PostMessage(handle, kOutputChanged, 0, 0); });
  // Shows output written before the window opened.
  Refresh();
}

Dlg_ViewDebugOutput::~Dlg_ViewDebugOutput() {
  // Needs m_chart alive, so the chart must outlive this dialog.
  m_chart.SetOutputListener({});
  platform::ui::DestroyWindowHandle(m_handle);
}

void Dlg_ViewDebugOutput::Refresh() {
  m_text->setPlainText(QString::fromStdString(m_chart.OutputText()));
  m_text->verticalScrollBar()->setValue(m_text->verticalScrollBar()->maximum());
}

void Dlg_ViewDebugOutput::OnClear() {
  m_chart.ClearOutput();
  m_text->clear();
}
