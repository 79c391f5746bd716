// What a trader sees while the program waits behind a wait window
// (platform::qt::WaitWindow): once the wait is under way, the window is on
// screen with the keys and the windows still paint; then the test acts on
// it (Esc, or lets the answer go). A wait that shows none of it is ended
// after kPromptlyMs through `giveUp`, so that the test fails soon rather
// than after the wait's own time-out.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <string>

#include "platform/qt/wait_window.h"

namespace testsupport {

class WaitWindowWatch : public QObject {
 public:
  static constexpr qint64 kPromptlyMs = 20000;

  // `underWay` says that the wait has begun; `act` is done once the
  // window was seen with the keys and painting.
  WaitWindowWatch(std::function<bool()> underWay, std::function<void(platform::qt::WaitWindow&)> act)
      : m_underWay(std::move(underWay)), m_act(std::move(act)) {
    m_clock.start();
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { Tick(); });
    m_timer.start(10);
  }

  // Presses Esc where the keys go, as a trader would, without a click.
  static void PressEsc(platform::qt::WaitWindow& window) {
    QWindow* keys = QGuiApplication::focusWindow();
    if (keys)
      QTest::keyClick(keys, Qt::Key_Escape);
    else
      QTest::keyClick(&window, Qt::Key_Escape);
  }

  std::function<void()> giveUp;
  std::string name;         // the wait window's object name, as seen
  std::string title;        // and its title
  bool hadTheKeys = false;  // the wait window was where the keys went
  bool painted = false;     // a paint asked for meanwhile was made
  bool acted = false;
  bool forced = false;  // nothing was seen in time: `giveUp` ran

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == m_window && event->type() == QEvent::Paint) ++m_paints;
    return QObject::eventFilter(watched, event);
  }

 private:
  static platform::qt::WaitWindow* Shown() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* window = qobject_cast<platform::qt::WaitWindow*>(w); window && window->isVisible()) return window;
    return nullptr;
  }
  void Tick() {
    if (acted || forced) return;
    if (m_clock.elapsed() > kPromptlyMs) {
      forced = true;
      if (giveUp) giveUp();
      return;
    }
    if (!m_underWay()) return;
    platform::qt::WaitWindow* window = Shown();
    if (!window) return;
    if (window != m_window) {
      // Seen for the first time: where the keys are, and a paint asked.
      m_window = window;
      window->installEventFilter(this);
      name = window->objectName().toStdString();
      title = window->windowTitle().toStdString();
      QWindow* keys = QGuiApplication::focusWindow();
      hadTheKeys = keys && keys == window->windowHandle();
      m_paints = 0;
      window->update();
      return;
    }
    if (m_paints == 0) return;
    painted = true;
    acted = true;
    window->removeEventFilter(this);
    m_act(*window);
  }

  std::function<bool()> m_underWay;
  std::function<void(platform::qt::WaitWindow&)> m_act;
  QPointer<platform::qt::WaitWindow> m_window;
  int m_paints = 0;
  QElapsedTimer m_clock;
  QTimer m_timer;
};

}  // namespace testsupport
