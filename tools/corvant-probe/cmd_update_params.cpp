// corvant-probe update-params: the parameter update of the terminal's login
// (CORVANT_WEB names the web folders, CORVANT_HOME the program folder).
#include <cstdio>

#include "shell/core/pay_details.h"
#include "shell/core/update_files.h"
#include "tools/corvant-probe/probe.h"

namespace {

int UpdateParams(const probe::Args& args) {
  ApplyWebFoldersFromEnvironment();
  LoadParameters();
  const auto u = UpdateParameters();
  std::printf("parameters: local=%d announced=%d downloaded=%d saved=%d version=%d\n", u.local, u.announced,
              u.downloaded ? 1 : 0, u.saved ? 1 : 0, PayDetails::Current().Version());
  if (!u.reason.empty()) std::printf("not saved: %s\n", u.reason.c_str());
  return 0;
}

PROBE_COMMAND("update-params", "(CORVANT_WEB names the web folders, CORVANT_HOME the program folder)",
              UpdateParams);

}  // namespace
