#pragma once
// Which requests may be told at once that their reply may have been lost.
//
// A frame that arrives damaged and names no request may have been any
// waiter's reply. A request that changes nothing on the server (a logon, the
// instrument list, a table, a chart), or that sets a value whole (a profile
// write), loses nothing by being told so and asked again. An order, a confirmation, a change, a payment or a message
// may have been carried out all the same: its waiter keeps waiting for its
// own reply, its own time-out or the connection's end, so that nobody is
// told it failed while the server filled it.
#include "protocol/command.h"

bool IsRepeatableRequest(const CCommand<>& command);
