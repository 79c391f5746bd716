/*
 * Keeps one process-wide pair of folder addresses behind a mutex and checks each address given to
 * a setter before storing it. Current hands out a copy, so a change made with the setters reaches
 * other readers only once that copy goes back through SetCurrent.
 */
#include "protocol/web_folders.h"

#include <mutex>

namespace {

std::mutex g_lock;

// Returns a reference to the shared object, so a caller must hold g_lock until its copy is done.
WebFolders& Stored() {
  static WebFolders folders;
  return folders;
}

// The folder address with its trailing '/', or empty when it is not an
// http(s) address with a host.
std::string FolderAddress(std::string url) {
  const auto scheme = url.find("://");
  if (scheme == std::string::npos || (url.compare(0, scheme, "http") != 0 && url.compare(0, scheme, "https") != 0))
    return {};
  if (url.size() <= scheme + 3 || url[scheme + 3] == '/') return {};
  if (url.find_first_of(" \t\r\n") != std::string::npos) return {};
  if (url.back() != '/') url += '/';
  return url;
}

}  // namespace

WebFolders WebFolders::Current() {
  std::lock_guard<std::mutex> guard(g_lock);
  return Stored();
}

void WebFolders::SetCurrent(const WebFolders& folders) {
  std::lock_guard<std::mutex> guard(g_lock);
  Stored() = folders;
}

bool WebFolders::SetUpdateFolder(const std::string& url) {
  std::string folder = FolderAddress(url);
  if (folder.empty()) return false;
  m_update = std::move(folder);
  return true;
}

bool WebFolders::SetChartsFolder(const std::string& url) {
  std::string folder = FolderAddress(url);
  static const std::string kSuffix = "/charts/";
  if (folder.size() < kSuffix.size() || folder.compare(folder.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
    return false;
  m_charts = std::move(folder);
  return true;
}
