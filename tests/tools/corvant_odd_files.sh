#!/usr/bin/env bash
# The terminal, offscreen against the local dealing server, started over a
# program folder where a settings or screen file of the user's was replaced
# by something else after a run: a FIFO, a link to /dev/zero, a file far
# longer than any such file, or "Velmora.ini" with printable junk before
# its [system] header, an empty "junk[system]" line before it, cut in half
# or a few bytes short of its 4 MiB bound (not written past it: the box
# says so and the file stays). The start never waits on the FIFO
# nor reads the device (each run is bounded in time and memory); what is no
# file, or too long, is set aside unread as "<file>.damaged" (a screen's
# empty layout is written in its place, and the next start keeps the
# screen without a word); every other
# file of the user is there byte for byte; servers that the settings file
# still names log on; and the one box of the start-up (standard error in a
# steered run) names the file.
set -euo pipefail
source "$(dirname "$0")/lib/terminal.sh" "$1"

# run_terminal [cancel]: a start and a close (or, with cancel, the login
# dialog cancelled), killed when it outlives 120 s or holds 2 GiB: a start
# that waits on a FIFO or reads a device for ever fails here.
run_terminal() {
  local autologin=1
  [ "${1:-}" = cancel ] && autologin=cancel
  : >"$CORVANT_HOME/Brimla.log"
  CORVANT_AUTOLOGIN=$autologin CORVANT_EXIT_AFTER_MS=${exit_after:-2500} CORVANT_DUMP_UI="$dir/ui.txt" \
    CORVANT_SELECT_SCREENS="${select:-}" "$terminal" -L"demo" -P"demo" >"$dir/out" 2>"$dir/err" &
  local pid=$! kb status=0
  for ((i = 0; i < 1200; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    kb=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || echo 0)
    if [ "${kb:-0}" -gt $((2 * 1024 * 1024)) ]; then
      kill -9 "$pid"
      wait "$pid" || true
      fail "the terminal grew past 2 GiB: $(tail -3 "$CORVANT_HOME/Brimla.log")"
    fi
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill -9 "$pid"
    wait "$pid" || true
    fail "the terminal still ran after 120 s: $(tail -3 "$CORVANT_HOME/Brimla.log")"
  fi
  wait "$pid" || status=$?
  [ "$status" = 0 ] || fail "the terminal failed ($status): $(cat "$dir/err")"
  [ "$autologin" = cancel ] || grep -q 'startup: done' "$CORVANT_HOME/Brimla.log" ||
    fail "the start-up did not end: $(cat "$dir/err")"
}
# What stands at a path: "none", "fifo", "-> TARGET" for a link, else the
# checksum of its bytes.
entry() {
  if [ -L "$1" ]; then echo "-> $(readlink "$1")"
  elif [ -p "$1" ]; then echo fifo
  elif [ -e "$1" ]; then md5sum <"$1" | cut -d' ' -f1
  else echo none
  fi
}
# The profile the terminal writes after a logon with the dealer's servers,
# under the header line given.
profile_written() {
  printf '%s\r\nip main=127.0.0.1\r\nip res=127.0.0.1\r\nport main=%s\r\nport res=%s\r\n' "$1" "$port" "$port"
  printf '[proxy]\r\nis On=0\r\naddr=0.0.0.0\r\nport=0\r\nlogin=\r\npassword=\r\n'
}

start_demo_dealer
use_home saved
# The user's run: screens 2 and 3 shown, so their files hold their windows;
# again until screen 1's chart went to its file with its bars, so that a
# later run writes it the same.
for try in 1 2 3 4 5; do
  select=300:1,600:2 run_terminal
  grep -qa '<isValid>true</isValid>' "$CORVANT_HOME/demo_Welcome1.scr" && break
  [ "$try" = 5 ] && fail "screen 1's chart never had its bars: $(cat "$dir/err")"
done
list=$(grep -a '<path' "$CORVANT_HOME/ini.xml")
[ "$(grep -c . <<<"$list")" = 5 ] || fail "the user's run left no list of five screens: $list"
saved="$CORVANT_HOME"

# Case | file | what is put in its place | how the terminal runs (logon:
# logged on, then closed; cancel: the login dialog cancelled) | what the
# one box that names the file says, FILE standing for its path ("-": no box
# names it).
while IFS='|' read -r what file odd how said; do
  use_home "$what"
  cp -a "$saved/." "$CORVANT_HOME/"
  rm -f "$CORVANT_HOME"/*.damaged
  point_at_dealer
  F="$CORVANT_HOME/$file"
  rm -f "$F"
  case "$odd" in
    fifo) mkfifo "$F" ;;
    zero) ln -s /dev/zero "$F" ;;
    long) # Longer than any such file may be; sparse, so it costs no disk.
      cp "$saved/$file" "$F"
      truncate -s $((64 * 1024 * 1024 + 1)) "$F" ;;
    junk) { printf '?'; cat "$saved/Velmora.ini"; } >"$F" ;;
    tail) { printf '\xc0\xe9\x80\xab'; cat "$saved/Velmora.ini"; } >"$F" ;;
    # Cut short before its "port main" line.
    cut) head -c "$(grep -abo 'port main' "$saved/Velmora.ini" | head -1 | cut -d: -f1)" "$saved/Velmora.ini" >"$F" ;;
    # Junk and an empty header on a line of their own before the real one.
    before) { printf 'junk[system]\r\n'; cat "$saved/Velmora.ini"; } >"$F" ;;
    # A section of notes filling the file to 8 bytes short of the 4 MiB its
    # reader takes: the logon's proxy keys would pass it.
    bound)
      printf '[system]\r\nip main=127.0.0.1\r\nip res=127.0.0.1\r\nport main=%s\r\nport res=%s\r\n[notes]\r\nn=' \
        "$port" "$port" >"$F"
      head -c $((4 * 1024 * 1024 - 8 - $(stat -c %s "$F") - 2)) /dev/zero | tr '\0' x >>"$F"
      printf '\r\n' >>"$F" ;;
  esac
  before=$(entry "$F")
  if [ "$how" = cancel ]; then run_terminal cancel; else exit_after=4000 run_terminal; fi

  # The odd entry: set aside whole and unread, or, for the settings file
  # that is text, the file as the terminal leaves it.
  case "$odd" in
    fifo | zero | long)
      [ "$(entry "$F.damaged")" = "$before" ] || fail "$what: $file is not what $file.damaged holds: $(entry "$F.damaged")"
      case "$file" in
        ini.xml) ;;
        # The screen's empty layout is written in its place, so the next
        # start finds its file and keeps the screen.
        *.scr) [ -f "$F" ] && [ ! -L "$F" ] || fail "$what: no screen file was written at $file: $(entry "$F")" ;;
        *) [ "$(entry "$F")" = none ] || fail "$what: something stands at $file: $(entry "$F")" ;;
      esac ;;
    # The junk stays where it was, and the logon's servers go under the
    # header it stands before: one [system] in the file.
    junk) cmp -s "$F" <(profile_written '?[system]') || fail "$what: Velmora.ini: $(cat -v "$F")" ;;
    tail) cmp -s "$F" <(profile_written $'\xc0\xe9\x80\xab[system]') || fail "$what: Velmora.ini: $(cat -v "$F")" ;;
    cut | bound) [ "$(entry "$F")" = "$before" ] || fail "$what: Velmora.ini was written over: $(head -c 300 "$F" | cat -v)" ;;
    # The keys go under the header that holds them; the empty one stays
    # empty.
    before) cmp -s "$F" <(printf 'junk[system]\r\n'; profile_written '[system]') || fail "$what: Velmora.ini: $(cat -v "$F")" ;;
  esac
  # Every other file of the user byte for byte, and the same screen list.
  for name in demo_Welcome1.scr demo_Welcome2.scr demo_Welcome3.scr demo_Welcome4.scr demo_Welcome5.scr; do
    [ "$name" = "$file" ] || same_screen "$saved/$name" "$CORVANT_HOME/$name" || fail "$what: $name changed"
  done
  if [ "$how" = logon ]; then
    [ "$(grep -a '<path' "$CORVANT_HOME/ini.xml")" = "$list" ] ||
      fail "$what: the screen list changed: $(grep -a '<path' "$CORVANT_HOME/ini.xml")"
    grep -qx 'indicator Есть соединение' "$dir/ui.txt" || fail "$what: not logged on: $(grep '^indicator' "$dir/ui.txt")"
  else
    cmp -s "$CORVANT_HOME/ini.xml" "$saved/ini.xml" || fail "$what: ini.xml changed"
  fi
  box=$(grep -a "^\[Corvant Pro\] .*$F" "$dir/err" || true)
  if [ "$how" = logon ] && [[ "$file" = *.scr ]]; then
    # The next start has the screen still, and nothing to say of it.
    exit_after=2500 run_terminal
    [ "$(grep -a '<path' "$CORVANT_HOME/ini.xml")" = "$list" ] ||
      fail "$what: the next start lost the screen: $(grep -a '<path' "$CORVANT_HOME/ini.xml")"
    ! grep -qa "^\[Corvant Pro\] .*$F" "$dir/err" || fail "$what: the next start named $file again: $(cat "$dir/err")"
  fi
  if [ "$said" = - ]; then
    [ -z "$box" ] || fail "$what: a box named $file: $box"
  else
    [ "$(grep -c . <<<"$box")" = 1 ] || fail "$what: no one box names $file: $(cat "$dir/err")"
    grep -qF "${said//FILE/$F}" <<<"$box" || fail "$what: the box does not say '$said': $box"
  fi
done <<'CASES'
list-fifo|ini.xml|fifo|logon|Файл настроек FILE не является обычным файлом (канал, устройство или ссылка на них). Он не читался и переименован в FILE.damaged.
list-zero|ini.xml|zero|logon|Файл настроек FILE не является обычным файлом (канал, устройство или ссылка на них). Он не читался и переименован в FILE.damaged.
list-long|ini.xml|long|logon|Файл настроек FILE слишком велик. Он не читался и переименован в FILE.damaged.
screen-fifo|demo_Welcome2.scr|fifo|logon|(FILE) не является обычным файлом (канал, устройство или ссылка на них). Он не читался и переименован в FILE.damaged. Экран открыт пустым.
screen-zero|demo_Welcome3.scr|zero|logon|(FILE) не является обычным файлом (канал, устройство или ссылка на них). Он не читался и переименован в FILE.damaged. Экран открыт пустым.
screen-long|demo_Welcome2.scr|long|logon|(FILE) слишком велик. Он не читался и переименован в FILE.damaged. Экран открыт пустым.
profile-fifo|Velmora.ini|fifo|cancel|Файл настроек соединения FILE не является обычным файлом (канал, устройство или ссылка на них). Он не читался и переименован в FILE.damaged. Взяты настройки по умолчанию.
profile-zero|Velmora.ini|zero|cancel|Файл настроек соединения FILE не является обычным файлом (канал, устройство или ссылка на них). Он не читался и переименован в FILE.damaged. Взяты настройки по умолчанию.
profile-junk|Velmora.ini|junk|logon|-
profile-tail|Velmora.ini|tail|logon|-
profile-cut|Velmora.ini|cut|cancel|В файле настроек соединения FILE нет порта основного сервера, порта резервного сервера (раздел [system]); взяты значения по умолчанию.
profile-before|Velmora.ini|before|logon|-
profile-bound|Velmora.ini|bound|logon|Файл настроек соединения FILE не записан: он стал бы больше 4 МБ
CASES
echo ok
