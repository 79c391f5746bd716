#!/usr/bin/env bash
# The terminal, offscreen against the local dealing server, with its
# program folder on a small file system of its own (a tmpfs in a mount
# namespace of the check's own; where none can be made, neither as root
# nor in a user namespace, the check is skipped with exit 77 and the
# reason). A run of the user's; then a run on the full disk that shows a
# screen for the first time and closes: the box (standard error in a
# steered run) names the screen, its file and the system's reason, "На
# устройстве не осталось места", every file of the folder keeps its bytes
# and no temporary file is left; with room made, the same run saves the
# screen.
set -euo pipefail
if [ -z "${CORVANT_OWN_MOUNTS:-}" ]; then
  for how in "--mount" "--user --map-root-user --mount"; do
    # shellcheck disable=SC2086
    if unshare $how true 2>/dev/null; then CORVANT_OWN_MOUNTS=1 exec unshare $how bash "$0" "$@"; fi
  done
  echo "skipped: no mount namespace can be made here (not root, no user namespaces), so no small file system"
  exit 77
fi
source "$(dirname "$0")/lib/terminal.sh" "$1"

disk="$dir/disk"
mkdir -p "$disk"
if ! mount -t tmpfs -o size=64m tmpfs "$disk" 2>"$dir/mount.err"; then
  echo "skipped: no tmpfs can be mounted here: $(cat "$dir/mount.err")"
  exit 77
fi
trap 'umount "$disk" 2>/dev/null || true; cleanup' EXIT

# A run of the terminal; SELECT as CORVANT_SELECT_SCREENS.
run_terminal() {
  CORVANT_AUTOLOGIN=1 CORVANT_EXIT_AFTER_MS=2500 CORVANT_SELECT_SCREENS="${1:-}" \
    "$terminal" -L"demo" -P"demo" >"$dir/out" 2>"$dir/err" || fail "the terminal failed: $(cat "$dir/err")"
}

start_demo_dealer
export CORVANT_HOME="$disk/home"
mkdir -p "$CORVANT_HOME"
point_at_dealer
run_terminal
[ -f "$CORVANT_HOME/demo_Welcome2.scr" ] || fail "no demo_Welcome2.scr after the first run: $(cat "$dir/err")"
cmp -s "$CORVANT_HOME/demo_Welcome2.scr" "$CORVANT_HOME/Welcome2.scr" || fail "screen 2 was shown in the first run"
rm -rf "$dir/before"
cp -a "$CORVANT_HOME" "$dir/before"

# The disk fills up.
cat /dev/zero >"$disk/filler" 2>/dev/null || true
[ "$(df --output=avail -B1 "$disk" | tail -1)" -lt 4096 ] || fail "the small file system did not fill: $(df "$disk")"
run_terminal 300:1
grep -aq "«Графики»: Не удалось записать файл $CORVANT_HOME/demo_Welcome2.scr: На устройстве не осталось места" \
  "$dir/err" || fail "no box names the screen, its file and the reason: $(cat "$dir/err")"
grep -aq "Оставить терминал открытым?" "$dir/err" || fail "the box does not offer to keep the terminal open: $(cat "$dir/err")"
for file in "$dir/before"/*; do
  name=$(basename "$file")
  [ "$name" = Brimla.log ] || [ -d "$file" ] && continue
  cmp -s "$file" "$CORVANT_HOME/$name" || fail "$name changed on the full disk"
done
leftovers=$(find "$CORVANT_HOME" -maxdepth 1 -name '.*.tmp')
[ -z "$leftovers" ] || fail "temporary files left: $leftovers"

# Room is made: the same run saves the screen it shows.
rm -f "$disk/filler"
run_terminal 300:1
grep -aq "На устройстве не осталось места" "$dir/err" && fail "a box after room was made: $(cat "$dir/err")"
cmp -s "$CORVANT_HOME/demo_Welcome2.scr" "$dir/before/demo_Welcome2.scr" &&
  fail "screen 2 was not saved once there was room"
echo ok
