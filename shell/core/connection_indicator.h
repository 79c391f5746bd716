#pragma once
// Whether the terminal is connected, as the tab strips show it, and when
// the reconnect watchdog will try again while it is not. Set by whoever
// connects and disconnects; read by every paint without a lock, so
// painting never waits for a connection being made.
#include <ctime>
#include <optional>
#include <string>

namespace shell {

void SetConnectedShown(bool connected);
bool ConnectedShown();
// The time of the watchdog's next attempt (none: none is due, or the
// terminal is connected).
void SetNextAttemptShown(std::optional<std::time_t> at);
std::optional<std::time_t> NextAttemptShown();

// The session holds no instrument list (none came from the server, none
// was saved): logged on, the terminal can price nothing, and says so.
void SetListMissingShown(bool missing);
bool ListMissingShown();

// Why the last attempt to connect failed, where the trader can do something
// with it: the status line with which the proxy refused the tunnel (empty:
// nothing to say).
void SetRefusalShown(const std::string& proxyRefusal);
std::string RefusalShown();

// The indicator's text: "Есть соединение", "Нет соединения ", or, with the
// next attempt's time (local, to the second), "Нет соединения. Следующая
// попытка в 14:32:05" so that a trader offline for minutes knows when the
// terminal tries again; connected without an instrument list, "Есть
// соединение, нет списка инструментов". Not connected after a proxy's
// refusal, the refusal goes with it: "Нет соединения: прокси ответил
// «HTTP/1.0 502 Bad Gateway». Следующая попытка в 14:32:05".
std::string IndicatorText(bool connected, std::optional<std::time_t> nextAttempt = std::nullopt,
                          bool listMissing = false, const std::string& proxyRefusal = {});
// The text of what is shown now (ConnectedShown, NextAttemptShown,
// ListMissingShown, RefusalShown).
std::string ShownIndicatorText();

}  // namespace shell
