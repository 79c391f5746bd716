// corvant-probe single-instance: takes the program folder's single-instance
// lock (CORVANT_HOME) and holds it for a while or until a file appears, or
// shows the refusal box.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

#include "platform/ui/dialogs.h"
#include "shell/core/app_folders.h"
#include "shell/core/single_instance.h"
#include "tools/corvant-probe/probe.h"

namespace {

// Boxes on standard output, as a user would see them.
class PrintedBoxes : public platform::ui::HeadlessDialogs {
 public:
  void ShowNotice(const std::string& caption, const std::string& text, platform::ui::NoticeKind) override {
    std::printf("box: %s | %s -> ok\n", caption.c_str(), text.c_str());
    std::fflush(stdout);
  }
};

int SingleInstance(const probe::Args& args) {
  const long long hold = probe::IntOption(args, "--hold", 0);
  const std::string until = probe::Option(args, "--until");
  platform::ui::SetDialogHandler(std::make_shared<PrintedBoxes>());
  platform::instance_lock::InstanceLock lock;
  if (!CheckSingleInstance(probe::HasFlag(args, "--several"), lock)) return 1;
  std::printf("single-instance: running in %s\n", GetAppDir().c_str());
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::milliseconds(hold));
  // A caller that checks the lock from another process holds it until it
  // says so, however long that process takes to start.
  while (!until.empty() && !std::filesystem::exists(until))
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return 0;
}

PROBE_COMMAND("single-instance", "[--hold MS] [--until FILE] [--several]", SingleInstance);

}  // namespace
