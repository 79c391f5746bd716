/*
 * Stores the main window for services and sets a fixed system version, 6.1, without asking the
 * platform.
 */
#include "foundation/app_service.h"

bool AppService::Init(platform::ui::WindowHandle main_window) {
  m_mainWindow = main_window;
  return true;
}

OsVersionInfo& OsVersionInfo::instance() {
  static OsVersionInfo info;
  return info;
}

bool OsVersionInfo::Init(platform::ui::WindowHandle main_window) {
  AppService::Init(main_window);
  m_major = 6;
  m_minor = 1;
  return true;
}
