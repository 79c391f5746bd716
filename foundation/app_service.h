#pragma once
// Base of the global start-up services, which receive the main window once
// it exists; and the operating-system version record.
#include "platform/ui/window_handle.h"

class AppService {
 public:
  AppService() = default;
  virtual ~AppService() = default;
  // Stores the main window and returns true. Services override it to start
  // and call the base first where they need the window.
  virtual bool Init(platform::ui::WindowHandle main_window);

  platform::ui::WindowHandle MainWindow() const { return m_mainWindow; }

 protected:
  platform::ui::WindowHandle m_mainWindow = platform::ui::kNoWindow;
};

// The version record. The drawing of the main frame, tab strip and captions
// is chosen by IsXPOrLater. This system answers with the newest version the
// record knows (6.1), so the modern drawing is used.
class OsVersionInfo : public AppService {
 public:
  static OsVersionInfo& instance();

  bool Init(platform::ui::WindowHandle main_window) override;

  bool IsXPOrLater() const { return IsXPOrLater(m_major, m_minor); }
  // True when major > 5, or major == 5 and minor > 0.
  static bool IsXPOrLater(unsigned major, unsigned minor) {
    return major > 5 || (major == 5 && minor > 0);
  }

  unsigned Major() const { return m_major; }
  unsigned Minor() const { return m_minor; }

 private:
  unsigned m_major = 0;
  unsigned m_minor = 0;
};
