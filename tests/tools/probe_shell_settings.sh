#!/usr/bin/env bash
# corvant-probe: the command line, the lock name, stored screen paths, the
# single-instance lock between two processes, and "ini.xml".
set -euo pipefail
probe="$1/corvant-probe"
check() { [ "$1" = "$2" ] || { echo "got '$1', want '$2'"; exit 1; }; }
source "$(dirname "$0")/lib/wait.sh"

check "$("$probe" cmdline '-L"bob"')" "login=bob password=bob mode=0 several=0 online=1"
check "$("$probe" cmdline '-L"a" -Px')" "login= password= mode=0 several=0 online=1"
check "$("$probe" cmdline '-M"2" -X"q"')" "login= password= mode=2 several=0 online=1"
check "$("$probe" cmdline '/r')" "login= password= mode=0 several=1 online=1"
check "$("$probe" cmdline '-R')" "login= password= mode=0 several=1 online=1"
check "$("$probe" cmdline '-F')" "login= password= mode=0 several=0 online=0"
check "$("$probe" cmdline --argv -Lbob -M2)" "$("$probe" cmdline '-L"bob" -M"2"')"

check "$("$probe" instance-name 'C:\Trade\')" "C__Trade_"
check "$("$probe" relpath --windows 'C:\Trade\Screens\A.scr' 'C:\Trade\')" 'screens\a.scr 1'
check "$("$probe" relpath /h/x/Alice.scr /h/x/)" "Alice.scr 1"
check "$("$probe" relpath /y/A.scr /h/x/)" "/y/A.scr 0"

work=$(mktemp -d)
holder=
trap '[ -n "$holder" ] && kill "$holder" 2>/dev/null; rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_RUNTIME_DIR"
# The first holds the lock until the checks below are done with it.
CORVANT_HOME="$work/a" "$probe" single-instance --until "$work/release" > "$work/first.txt" &
holder=$!
wait_until grep -q running "$work/first.txt" || { echo "the first instance did not start"; exit 1; }
set +e
second=$(CORVANT_HOME="$work/a" "$probe" single-instance)
status=$?
set -e
check "$status" 1
check "$second" "box: Corvant Pro Error | Нельзя запустить более одной копии программы для той же базы данных -> ok"
# Another path to the same folder, with a runtime folder of its own, is the
# same folder.
ln -s "$work/a" "$work/link"
mkdir -p "$work/b"
mkdir -p "$work/run2"
for other in "$work/link" "$work/link/" "$work//a" "$work/./a" "$work/b/../a"; do
  set +e
  second=$(XDG_RUNTIME_DIR="$work/run2" CORVANT_HOME="$other" "$probe" single-instance)
  status=$?
  set -e
  check "$status:$second" "1:box: Corvant Pro Error | Нельзя запустить более одной копии программы для той же базы данных -> ok"
done
CORVANT_HOME="$work/b" "$probe" single-instance | grep -q running
CORVANT_HOME="$work/a" "$probe" single-instance --several | grep -q running
touch "$work/release"
wait "$holder"
holder=
CORVANT_HOME="$work/a" "$probe" single-instance | grep -q running

# ini.xml: users A and B, rewritten as A.
export CORVANT_HOME="$work/a"
"$probe" inixml rewrite --login B --screen "$work/a/b.scr" > /dev/null
"$probe" inixml rewrite --login A --screen /y/one.scr > /dev/null
b_before=$(grep -a -A3 'login="B"' "$work/a/ini.xml")
"$probe" inixml rewrite --login A --screen "$work/a/Screens/two.scr" > /dev/null
check "$(grep -a -A3 'login="B"' "$work/a/ini.xml")" "$b_before"
grep -aq '<path isRelative="1">Screens/two.scr</path>' "$work/a/ini.xml"
! grep -aq one.scr "$work/a/ini.xml"
"$probe" inixml rewrite --login 'A&B<"x"' --screen /z.scr > /dev/null
"$probe" inixml read --login 'A&B<"x"' | grep -q '^screen: /z.scr failed$'
# A file whose folder is not there is out of reach for this start, not
# gone: it stays in the list.
"$probe" inixml read --login A | grep -q "^screen: $work/a/Screens/two.scr out of reach, kept in the list at 0$"
mkdir -p "$work/a/Screens"
: >"$work/a/Screens/other.scr"
"$probe" inixml read --login A | grep -q "^screen: $work/a/Screens/two.scr failed$"
echo ok
