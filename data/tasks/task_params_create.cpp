// The task each parameter class creates. The kinds served by a permanent
// task (rates, system messages) create none, and so does every kind whose
// task this build does not have.
#include "data/tasks/chart_task.h"
#include "data/tasks/history_chart_task.h"
#include "data/tasks/settled_task.h"
#include "data/tasks/task_params.h"

SchedulerTask* Npp_SettledParams::createTask(platform::ui::WindowHandle) const { return new SettledTask(*this); }

SchedulerTask* Npp_RatesParam::createTask(platform::ui::WindowHandle) const { return nullptr; }
SchedulerTask* Npp_AccountStatParam::createTask(platform::ui::WindowHandle) const { return nullptr; }
SchedulerTask* Npp_TradesParam::createTask(platform::ui::WindowHandle) const { return nullptr; }
SchedulerTask* Npp_OrdersHistoryParam::createTask(platform::ui::WindowHandle) const { return nullptr; }
SchedulerTask* Npp_GTCOrdersParam::createTask(platform::ui::WindowHandle) const { return nullptr; }
SchedulerTask* Npp_PositionReviewParam::createTask(platform::ui::WindowHandle) const { return nullptr; }
SchedulerTask* Npp_TickParams::createTask(platform::ui::WindowHandle) const { return nullptr; }
SchedulerTask* Npp_ChartParams::createTask(platform::ui::WindowHandle view) const {
  if (m_isHistorical) return new ChartTask_H(*this, view);
  return new ChartTask_A(*this);
}
SchedulerTask* Npp_NewsParams::createTask(platform::ui::WindowHandle) const { return nullptr; }
SchedulerTask* Npp_NewsStoryParams::createTask(platform::ui::WindowHandle) const { return nullptr; }
SchedulerTask* Npp_ChatParam::createTask(platform::ui::WindowHandle) const { return nullptr; }
SchedulerTask* Npp_ChatUsersParam::createTask(platform::ui::WindowHandle) const { return nullptr; }
