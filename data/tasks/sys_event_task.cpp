/*
 * Turns each pushed event into one call on the owning data manager, picked by the event's type
 * number.
 */
#include "data/tasks/sys_event_task.h"

#include "data/data_manager.h"

SysEventTask::SysEventTask(DataManager* owner) : Npp_SchedulerTaskImpl(0, false) { setOwner(owner); }

void SysEventTask::about2dispatch(Table* events) {
  if (!events || !owner()) return;
  // Events go out one by one in table order and repeats are not merged: two order events give two
  // broadcasts.
  for (const QueryResponse::SYS_EVENT& event : *events) Broadcast(*owner(), event);
}

void SysEventTask::Broadcast(DataManager& manager, const QueryResponse::SYS_EVENT& event) {
  // Passed on as the reference id for type 5 and as the room for 21, 22, 24 and 25; the other
  // types leave it unused.
  const int ref = event.refid;
  switch (event.eventid) {
    case 1: return manager.BroadcastAccountChanged();
    case 2: return manager.BroadcastOrdersChanged();
    case 3: return manager.BroadcastTradesChanged();
    case 4: return manager.BroadcastSettledChanged();
    case 5: return manager.BroadcastNewsArrived(ref);
    case 9: return manager.BroadcastPositionsChanged();
    case 21: return manager.BroadcastChatMessage(ref);
    case 22: return manager.BroadcastChatUsersChanged(ref);
    case 24: return manager.BroadcastChatRoomClosed(ref);
    case 25: return manager.BroadcastChatBanned(ref);
    case 26: return manager.BroadcastServerEvent26();
    case 27: return manager.BroadcastServerEvent27();
    case 28: return manager.BroadcastSysMessage();
    default: return;  // no task reacts to other types
  }
}
