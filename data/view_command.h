#pragma once
// ViewCommand: a request of a view (attach, detach, refresh, reset-all)
// queued for the data manager and carried out on its thread at its next
// pass. A command owns its key, and with it the key's parameter object.
#include <functional>
#include <utility>

#include "data/tasks/view_task_key.h"

class DataManager;

class ViewCommand {
 public:
  using WindowHandle = platform::ui::WindowHandle;

  ViewCommand(WindowHandle view, ViewTaskKey key) : m_view(view), m_key(std::move(key)) {}
  virtual ~ViewCommand() = default;
  ViewCommand(const ViewCommand&) = delete;
  ViewCommand& operator=(const ViewCommand&) = delete;

  virtual void execute(DataManager& manager) = 0;

  WindowHandle view() const { return m_view; }  // 0 for commands that name no view
  const ViewTaskKey& key() const { return m_key; }

 private:
  WindowHandle m_view;
  ViewTaskKey m_key;
};

class AttachCommand : public ViewCommand {
 public:
  using ViewCommand::ViewCommand;
  void execute(DataManager& manager) override;
};

class DetachCommand : public ViewCommand {
 public:
  using ViewCommand::ViewCommand;
  void execute(DataManager& manager) override;
};

class RefreshCommand : public ViewCommand {
 public:
  explicit RefreshCommand(ViewTaskKey key) : ViewCommand(platform::ui::kNoWindow, std::move(key)) {}
  void execute(DataManager& manager) override;
};

class ResetAllCommand : public ViewCommand {
 public:
  ResetAllCommand() : ViewCommand(platform::ui::kNoWindow, ViewTaskKey()) {}
  void execute(DataManager& manager) override;
};

// Work that another thread hands to the data manager's thread (refresh-all,
// broadcasts from outside), so that every task operation runs there.
class CallCommand : public ViewCommand {
 public:
  explicit CallCommand(std::function<void(DataManager&)> call)
      : ViewCommand(platform::ui::kNoWindow, ViewTaskKey()), m_call(std::move(call)) {}
  void execute(DataManager& manager) override { m_call(manager); }

 private:
  std::function<void(DataManager&)> m_call;
};
