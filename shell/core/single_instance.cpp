#include "shell/core/single_instance.h"

#include <filesystem>
#include <system_error>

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

namespace {

using Result = platform::instance_lock::InstanceLock::Result;

// The lock lies on the folder itself, so that no other path to it gets a
// second copy in. Where the folder cannot be locked (a file system without
// locks), the lock of its name stands in, taken on the folder's canonical
// path so that at least links and spellings of the path meet it.
Result LockProgramFolder(platform::instance_lock::InstanceLock& lock) {
  const std::string folder = GetAppDir();
  const Result held = lock.AcquireFolder(folder);
  if (held != Result::kFailed) return held;
  std::error_code ec;
  const auto canonical = std::filesystem::canonical(folder, ec);
  return lock.Acquire(InstanceName(ec ? folder : canonical.string()));
}

}  // namespace

bool CheckSingleInstance(bool several_instances, platform::instance_lock::InstanceLock& lock) {
  if (several_instances) return true;
  switch (LockProgramFolder(lock)) {
    case Result::kAcquired:
      return true;
    case Result::kFailed:
      // No lock to be had: starting is better than refusing to work at
      // all; the copy is then unguarded.
      Log("Single instance: no lock, the program folder is not guarded");
      return true;
    case Result::kHeldElsewhere:
      break;
  }
  platform::ui::ShowNotice(RuResString(IDS_APP_TITLE).GetText() + " Error", SingleInstanceRefusedText(),
                           platform::ui::NoticeKind::Error);
  return false;
}
