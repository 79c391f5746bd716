#pragma once
// A data task without a server, for the data manager's tests: its "reply"
// arrives when the test says so, its data is one int, and it records what
// the data manager asked of it.
#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/data_manager.h"
#include "data/tasks/scheduler_task.h"
#include "data/tasks/view_messages.h"
#include "data/tasks/view_task_key.h"
#include "platform/ui/window_messages.h"

namespace datatest {

inline constexpr int kFakeKind = 99;

// What happened to the fake tasks, shared by a test and its tasks.
struct FakeLog {
  std::atomic<int> created{0};
  std::atomic<int> deleted{0};
  std::atomic<int> executes{0};
  std::atomic<int> dispatches{0};
  std::atomic<int> reconnected{0};
  std::atomic<int> resets{0};
  std::vector<int> waits;  // the waitResponse budgets (data manager's thread only)
};

class FakeTask : public SchedulerTask {
 public:
  FakeTask(int id, FakeLog& log) : m_id(id), m_log(log) { ++m_log.created; }
  ~FakeTask() override { ++m_log.deleted; }

  void initNewViews() override {
    const auto fresh = takeNewViews();
    if (!hasData()) return;
    for (auto view : fresh) send(view, true);
  }
  void forceRefresh() override { m_forced = true; }
  void refresh() override { forceRefresh(); }
  bool hasData() const override { return m_dispatches > 0; }
  bool execute() override {
    ++m_log.executes;
    ++m_executions;
    m_forced = false;
    return true;
  }
  bool isDue() const override { return m_executions == 0 || m_forced; }
  bool waitResponse(int ms) override {
    if (m_log.waits.size() < 1000) m_log.waits.push_back(ms);
    return m_replyReady.exchange(false);
  }
  bool dispatch() override {
    if (m_throwOnDispatch) throw std::runtime_error("unreadable reply");
    ++m_dispatches;
    ++m_log.dispatches;
    ++m_data;
    for (auto view : attachedViews())
      if (platform::ui::IsWindow(view)) send(view, false);
    return true;
  }
  bool matches(const ViewTaskKey& key) const override;
  void onReconnected() override { ++m_log.reconnected; }
  void reset() override { ++m_log.resets; }
  std::string name() const override { return "FakeTask " + std::to_string(m_id); }

  // The test's side (any thread): the reply is there, and the data manager
  // is woken for it as a connection wakes it for a real one.
  void ReplyArrives() {
    m_replyReady = true;
    if (DataManager* manager = owner()) manager->Wake();
  }
  void ThrowOnDispatch() { m_throwOnDispatch = true; }
  int id() const { return m_id; }
  int executions() const { return m_executions; }

 private:
  void send(WindowHandle view, bool first) {
    view_msg::Send(view, view_msg::kTable, first ? 1 : 0, &m_data);
  }

  int m_id;
  FakeLog& m_log;
  int m_data = 0;
  int m_executions = 0;
  int m_dispatches = 0;
  bool m_forced = false;
  bool m_throwOnDispatch = false;
  std::atomic<bool> m_replyReady{false};
};

class FakeParams : public Npp_TaskParams {
 public:
  FakeParams(int id, FakeLog& log, bool throwOnCreate = false, bool poison = false)
      : m_id(id), m_log(&log), m_throw(throwOnCreate), m_poison(poison) {}
  SchedulerTask* createTask(platform::ui::WindowHandle) const override {
    if (m_throw) throw std::runtime_error("cannot make the task");
    return new FakeTask(m_id, *m_log);
  }
  void readFields(const XML_Parser::Tag&) override {}
  void writeFields(XML_Parser::Writer&) const override {}
  const char* elementName() const override { return "FakeParams"; }
  std::unique_ptr<Npp_TaskParams> clone() const override { return std::make_unique<FakeParams>(*this); }

  int m_id;
  FakeLog* m_log;
  bool m_throw;
  bool m_poison;  // a task asked whether it matches this key throws
};

inline bool FakeTask::matches(const ViewTaskKey& key) const {
  const auto* params = key.paramsAs<FakeParams>(kFakeKind);
  if (params && params->m_poison) throw std::runtime_error("poisoned key");
  return params && params->m_id == m_id;
}

inline ViewTaskKey FakeKey(int id, FakeLog& log, bool throwOnCreate = false) {
  return ViewTaskKey(std::make_unique<FakeParams>(id, log, throwOnCreate), kFakeKind);
}

// The int a fake task sends.
inline int FakeRows(platform::ui::UINT, platform::ui::LPARAM lparam) {
  const int* rows = view_msg::PayloadOf<int>(lparam);
  return rows ? *rows : -1;
}

}  // namespace datatest
