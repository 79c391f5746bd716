// corvant-probe relpath: how a screen file's path is stored in "ini.xml".
#include <cstdio>

#include "shell/core/ini_xml.h"
#include "tools/corvant-probe/probe.h"

namespace {

int Relpath(const probe::Args& args) {
  const auto pos = probe::Positional(args);
  if (pos.size() != 2) return probe::Usage("relpath");
  const auto stored = MakeRelativePath(pos[0], pos[1], probe::HasFlag(args, "--windows"));
  std::printf("%s %d\n", stored.text.c_str(), stored.relative ? 1 : 0);
  return 0;
}

PROBE_COMMAND("relpath", "PATH FOLDER [--windows]", Relpath);

}  // namespace
