/*
 * Disconnects, connects and logs on in that order, stopping at the first failure; the old
 * connection is already dropped when false comes back.
 */
#include "data/session_reconnector.h"

#include "foundation/log.h"
#include "protocol/logon_info.h"
#include "protocol/session_manager.h"

bool SessionReconnector::Reconnect(SessionManager& session) const {
  session.Disconnect();
  if (!session.SetServer(address, port, timeoutMs)) {
    Log("Reconnect: the server does not answer");
    return false;
  }
  if (!session.Logon(login, password, mode, &LogonInfo::Global())) {
    Log("Reconnect: logon refused for " + login);
    return false;
  }
  return true;
}
