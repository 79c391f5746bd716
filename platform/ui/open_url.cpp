/*
 * Passes a checked web address, or a file path, to a callback installed beforehand. Each of the
 * two openers has its own mutex and is copied under it, then called after release, so an opener
 * may itself install another without deadlock. The setters swap the callback in and hand the old
 * one back.
 */
#include "platform/ui/open_url.h"

#include <mutex>
#include <utility>

#include "platform/text/text.h"

namespace platform::ui {
namespace {

std::mutex g_lock;
UrlOpener g_opener;  // under g_lock; called outside it

}  // namespace

bool IsWebAddress(std::string_view url) {
  // Read as unsigned, so that bytes from 0x80 up do not turn negative and count as blanks.
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return false;
  auto colon = url.find("://");
  if (colon == std::string_view::npos) return false;
  const auto scheme = platform::text::LowerCase(url.substr(0, colon));
  if (scheme != "http" && scheme != "https") return false;
  auto rest = url.substr(colon + 3);
  auto host = rest.substr(0, rest.find_first_of("/?#"));
  if (auto at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
  return !host.empty() && host.front() != ':';
}

bool OpenUrl(std::string_view url) {
  if (!IsWebAddress(url)) return false;
  UrlOpener opener;
  {
    std::lock_guard lock(g_lock);
    opener = g_opener;
  }
  return opener && opener(std::string(url));
}

UrlOpener SetUrlOpener(UrlOpener opener) {
  std::lock_guard lock(g_lock);
  return std::exchange(g_opener, std::move(opener));
}

namespace {
std::mutex g_fileLock;
FileOpener g_fileOpener;
}  // namespace

bool OpenFile(const std::string& path) {
  FileOpener opener;
  {
    std::lock_guard lock(g_fileLock);
    opener = g_fileOpener;
  }
  return opener && opener(path);
}

FileOpener SetFileOpener(FileOpener opener) {
  std::lock_guard lock(g_fileLock);
  return std::exchange(g_fileOpener, std::move(opener));
}

}  // namespace platform::ui
