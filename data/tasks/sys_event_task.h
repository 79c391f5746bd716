#pragma once
// SysEventTask: the permanent task of the server's pushed events. It never
// sends anything and no view attaches to it; each event it takes becomes
// the data manager's broadcast that its type names, which forces the
// affected tasks to ask for their tables on the next pass:
//
//   1 account   2 orders   3 trades   4 settled   5 news (reference id)
//   9 positions   21 chat message (room)   22 chat users (room)
//   24 chat room closed (room)   25 chat banned (room)   26, 27 chat reload
//   28 system message
//
// Other types are ignored.
#include <string>

#include "data/tasks/npp_scheduler_task_impl.h"

class SysEventTask : public Npp_SchedulerTaskImpl<QueryResponse::SYS_EVENT> {
 public:
  explicit SysEventTask(DataManager* owner);

  bool isDue() const override { return false; }
  bool execute() override { return false; }
  bool matches(const ViewTaskKey&) const override { return false; }
  void about2dispatch(Table* events) override;
  std::string name() const override { return "SysEventTask"; }

  // The broadcast of one event (nothing without an owner).
  static void Broadcast(DataManager& manager, const QueryResponse::SYS_EVENT& event);
};
