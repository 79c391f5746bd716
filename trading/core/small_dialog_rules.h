#pragma once
// What the small trading dialogs decide without their windows: the access
// passwords' confirmations and characters, and the board's reload of the
// day's highs and lows off the GUI thread.
#include <optional>
#include <string>

class DailyHiLoCache;

namespace trading {

// The text to show when a password differs from its confirmation (exact,
// case-sensitive; the view-only pair is checked first); nullopt when both
// pairs agree. Empty passwords are accepted.
std::optional<std::string> AccessPasswordsMismatch(const std::string& view, const std::string& viewConfirm,
                                                   const std::string& trading, const std::string& tradingConfirm);
// True when every character of the UTF-8 text has a windows-1251 byte (the
// passwords travel in that code page, so any other character would change
// the password the server stores).
bool FitsWindows1251(const std::string& utf8);
// Overwrites the text's bytes before emptying it (a password leaves no copy
// in the string's storage).
void WipeText(std::string& text);

// Reloads the day's highs and lows on a worker of its own: the request may
// wait long, and the rates board shows the new values at its next update.
void ReloadDailyHighLowInBackground(DailyHiLoCache& cache);
// Waits until no such reload is running; false on time-out (tests).
bool WaitForHighLowReloads(int timeoutMs);

}  // namespace trading
