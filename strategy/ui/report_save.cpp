/*
 * Chains the file prompt, the caller's writer and the desktop's opener: a cancelled prompt ends
 * silently, and only a write that returned true opens the file.
 */
#include "strategy/ui/report_save.h"

#include "platform/ui/open_url.h"

void Gpp_SaveReport(const platform::ui::FileDialogRequest& request, const std::string& caption,
                    const std::function<bool(const std::string& path, std::string& error)>& write) {
  const auto path = platform::ui::AskFileName(request);
  if (!path) return;
  std::string error;
  if (!write(*path, error)) {
    platform::ui::ShowNotice(caption, error, platform::ui::NoticeKind::Error);
    return;
  }
  platform::ui::OpenFile(*path);
}
