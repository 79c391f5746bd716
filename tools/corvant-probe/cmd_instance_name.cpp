// corvant-probe instance-name: the single-instance lock name of a folder.
#include <cstdio>

#include "shell/core/single_instance.h"
#include "tools/corvant-probe/probe.h"

namespace {

int InstanceNameCmd(const probe::Args& args) {
  if (args.size() != 1) return probe::Usage("instance-name");
  std::printf("%s\n", InstanceName(args[0]).c_str());
  return 0;
}

PROBE_COMMAND("instance-name", "FOLDER", InstanceNameCmd);

}  // namespace
