#pragma once
// WebFolders: the addresses of the dealing centre's two web folders, the
// update folder ("ip.xml", "fx_version.xml", "qvparameters_r.xml") and the
// charts folder (the zipped rate archives). They are settings: the program
// starts with the dealing centre's (foundation/dealing_centre_site.h) and
// the settings code may replace them;
// tests point them at plain HTTP on loopback. Readers take a copy.
#include <string>

#include "foundation/dealing_centre_site.h"

class WebFolders {
 public:
  static constexpr const char* kDefaultUpdateFolder = kDealingCentreUpdateFolder;
  static constexpr const char* kDefaultChartsFolder = kDealingCentreChartsFolder;

  // A copy of the program's folders; SetCurrent replaces them.
  static WebFolders Current();
  static void SetCurrent(const WebFolders& folders);

  const std::string& GetUpdateFolder() const { return m_update; }
  const std::string& GetChartsFolder() const { return m_charts; }
  // An http:// or https:// address ending in '/' (a missing '/' is added);
  // false, and nothing changed, for anything else. The charts folder's path
  // must end in "/charts/".
  bool SetUpdateFolder(const std::string& url);
  bool SetChartsFolder(const std::string& url);

  // The address of a file in a folder.
  std::string UpdateFile(const std::string& name) const { return m_update + name; }
  std::string ChartsFile(const std::string& name) const { return m_charts + name; }

 private:
  std::string m_update = kDefaultUpdateFolder;
  std::string m_charts = kDefaultChartsFolder;
};
