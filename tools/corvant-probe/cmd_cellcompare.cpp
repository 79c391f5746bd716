// cellcompare: the grid's type-aware order of two cell texts.
#include <cstdio>

#include "shell/core/cell_compare.h"
#include "tools/corvant-probe/probe.h"

namespace probe {
namespace {

int CellCompare(const Args& args) {
  if (args.size() != 2) return Usage("cellcompare");
  const int order = shell::CompareCellText(args[0], args[1]);
  std::printf("%d\n", order < 0 ? -1 : order > 0 ? 1 : 0);
  return 0;
}

}  // namespace

PROBE_COMMAND("cellcompare", "A B   (-1, 0 or 1: how the grid sorts text A against text B)", CellCompare);

}  // namespace probe
