#!/usr/bin/env bash
# scripts/bench with CORVANT_BUILD_DIR runs the benchmark programs of that
# build folder as they stand: it neither configures nor builds (here cmake
# is a stand-in that fails the check when called), and a folder without
# benchmark programs is refused with the reason.
set -euo pipefail
root="$CORVANT_TEST_DATA_DIR/../.."
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

mkdir -p "$dir/stub" "$dir/build/bench" "$dir/empty"
printf '#!/bin/sh\necho "cmake was called: $*" >&2\nexit 3\n' > "$dir/stub/cmake"
for name in alpha beta; do
  printf '#!/bin/sh\necho "%s ran $*"\n' "$name" > "$dir/build/bench/corvant-bench-$name"
done
chmod +x "$dir/stub/cmake" "$dir"/build/bench/*

out=$(cd "$dir" && PATH="$dir/stub:$PATH" CORVANT_BUILD_DIR=build "$root/scripts/bench" beta 2>&1) ||
  fail "one named: $out"
[ "$out" = "$(printf '== beta\nbeta ran ')" ] || fail "one named: $out"
out=$(PATH="$dir/stub:$PATH" CORVANT_BUILD_DIR="$dir/build" "$root/scripts/bench" 2>&1) || fail "all: $out"
[ "$out" = "$(printf '== alpha\nalpha ran \n== beta\nbeta ran ')" ] || fail "all: $out"
if out=$(PATH="$dir/stub:$PATH" CORVANT_BUILD_DIR="$dir/empty" "$root/scripts/bench" 2>&1); then
  fail "a folder without benchmarks was taken: $out"
fi
grep -q "holds no benchmark programs" <<<"$out" || fail "no reason given: $out"
echo ok
