#pragma once
// The update folder on the dealing centre's web server: "ip.xml" (the
// current trading servers), "fx_version.xml" (the newest parameters
// number) and "qvparameters_r.xml" (the parameters, saved as
// "qvparameters.xml").
//
// Only complete downloads count: a download that broke off, or a server's
// error page, is never parsed, so a cut file cannot replace good settings.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "foundation/http_fetcher.h"
#include "shell/core/app_profile.h"

// Points the update and charts folders at <base>update/ and <base>charts/
// (an http:// or https:// base; a missing final '/' is added). False, and
// nothing changed, for anything else.
bool ApplyWebFoldersBase(std::string base);
// The same from CORVANT_WEB=http://H:P/ (the harnesses' hook). False when
// unset or invalid.
bool ApplyWebFoldersFromEnvironment();

// The longest file of the update folder that is taken.
inline constexpr std::uint64_t kMaxUpdateFileBytes = 16u << 20;

// The file's text from the update folder, or nullopt when it did not come
// whole within `timeout_ms` for the whole exchange (no reply, broken off,
// too slow, an HTTP error status or error page).
std::optional<std::string> DownloadUpdateFile(HttpFetcher& fetcher, const std::string& name, int timeout_ms,
                                              int read_size);

// Each download below is a wait for the web server: the window's thread
// runs it on a worker (shell/ui/login_windows.h, RunDownload), whose window
// ends it through `cancelled` (empty: never), as a failed download.

// "ip.xml" into `servers`: true when a file came and parsed. Addresses that
// are not dotted IPv4 addresses are ignored (the old one stays); without
// "port2" the ports keep their values.
bool DownloadServerList(ServerSettings& servers, const std::function<bool()>& cancelled = {});
// Applies the text of an "ip.xml" (false when it does not parse).
bool ApplyServerList(const std::string& text, ServerSettings& servers);

// "qvparameters.xml" of the program folder into PayDetails::Global().
void LoadParameters();

// What UpdateParameters did, for the caller's log and the probe.
struct ParameterUpdate {
  bool ran = false;           // false: it had run before in this process
  int announced = -1;         // "fx_version.xml"'s number; -1: none came
  int local = -1;             // PayDetails' version before
  bool downloaded = false;    // "qvparameters_r.xml" came whole and parsed
  bool saved = false;         // and was saved as "qvparameters.xml"
  std::string reason;         // why nothing was saved, when something came
};
// The version test and download, at most once per process. The new file is
// saved only when its "ver" reaches the announced number.
inline constexpr int kVersionFileTimeoutMs = 60000;     // "fx_version.xml"
inline constexpr int kParametersFileTimeoutMs = 30000;  // "qvparameters_r.xml"
ParameterUpdate UpdateParameters(int version_timeout_ms = kVersionFileTimeoutMs,
                                 int file_timeout_ms = kParametersFileTimeoutMs,
                                 const std::function<bool()>& cancelled = {});
// Lets UpdateParameters run again (tests and the probe).
void ResetParameterUpdateFlag();
