#include "shell/core/single_instance.h"

#include "foundation/localized_text.h"
#include "foundation/log.h"
#include "platform/ui/dialogs.h"
#include "resources/string_ids.h"
#include "shell/core/app_folders.h"

std::string InstanceName(std::string_view folder) {
  std::string name(folder);
  for (char& c : name)
    if (c == ':' || c == '\\' || c == '/') c = '_';
  return name;
}

std::string SingleInstanceRefusedText() {
  return LocalizedText("Нельзя запустить более одной копии программы для той же базы данных",
                       "Can't launch more than one instance for the same DB");
}

bool CheckSingleInstance(bool several_instances, platform::instance_lock::InstanceLock& lock) {
  if (several_instances) return true;
  using Result = platform::instance_lock::InstanceLock::Result;
  switch (lock.Acquire(InstanceName(GetAppDir()))) {
    case Result::kAcquired:
      return true;
    case Result::kFailed:
      // No lock folder to be had: starting is better than refusing to work
      // at all; the copy is then unguarded.
      Log("Single instance: no lock folder, the program folder is not guarded");
      return true;
    case Result::kHeldElsewhere:
      break;
  }
  platform::ui::ShowNotice(RuResString(IDS_APP_TITLE).GetText() + " Error", SingleInstanceRefusedText(),
                           platform::ui::NoticeKind::Error);
  return false;
}
