#!/usr/bin/env bash
# corvant-probe login against corvant-dealer: logon with the parameter
# update from the dealer's web folders, the six attempts against closed
# ports, a demo registration followed by a logon, and rounds ended by the
# user while the logon waits.
set -euo pipefail
source "$(dirname "$0")/lib/dealer.sh" "$1"

cat > "$work/data.dealer" <<'DATA'
account 1001 s3cr3t number=123456 kind=10 access=0
instrument 1 EUR/USD pips=0.0001 bid=1.2345 ask=1.2348
DATA
mkdir -p "$work/update"
cp "$(dirname "$0")/../../tools/corvant-dealer/demo/update/"* "$work/update/"
start_dealer "$work/data.dealer" --update "$work/update"
web=$(log_value 's/^dealer: web folders at \(.*\)$/\1/p')
[ -n "$web" ] || fail "no web folders"
export CORVANT_WEB="$web"

out=$("$probe" login --port "$port" --login 1001 --password s3cr3t --answers ok)
grep -qx 'server list: downloaded' <<<"$out" || fail "server list: $out"
grep -qx 'logon: ok' <<<"$out" || fail "logon: $out"
[ "$(tail -n1 <<<"$out")" = "result: logged-on" ] || fail "result: $out"
grep -q '^parameters: local=-1 announced=1 downloaded=1 saved=1 version=1$' <<<"$out" || fail "parameters: $out"
[ "$(grep -c 'web GET /update/fx_version.xml' "$work/dealer.log")" = 1 ] || fail "fx_version.xml not read once"
[ -f "$CORVANT_HOME/qvparameters.xml" ] || fail "qvparameters.xml not saved"

# Both servers on closed ports (no server list either).
closed=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
out=$(CORVANT_WEB="http://127.0.0.1:$closed/" "$probe" login --port "$closed" --reserve "127.0.0.1:$closed" --login 1001 --password s3cr3t \
      --answers ok,cancel)
attempts=$(grep '^attempt ' <<<"$out" | tr '\n' ';')
[ "$attempts" = "attempt main 10000: failed;attempt reserve 10000: failed;attempt main 20000: failed;attempt reserve 20000: failed;attempt main 30000: failed;attempt reserve 30000: failed;" ] ||
  fail "attempts: $out"
[ "$(grep -c '^cantconnect$' <<<"$out")" = 1 ] || fail "cantconnect: $out"
[ "$(grep -c '^login dialog: login=' <<<"$out")" = 2 ] || fail "dialog again: $out"
grep -qx 'result: cancelled' <<<"$out" || fail "cancelled: $out"

# A demo registration, then the new login logs on.
out=$("$probe" login --port "$port" --answers register,ok --register demo login=newbie password=pw)
grep -q 'register: demo login=newbie params=7' "$work/dealer.log" || fail "no registration in the log"
grep -qx 'register: account made' <<<"$out" || fail "register: $out"
grep -q '^login dialog: login=newbie mode=0 ' <<<"$out" || fail "new login not shown: $out"
grep -qx 'result: logged-on' <<<"$out" || fail "newbie: $out"

# A taken login: string 49, then the form again (cancelled here).
out=$("$probe" login --port "$port" --answers register,cancel --register demo login=1001 password=x)
grep -q "^box: Corvant Pro | Логин '1001' уже занят. Пожалуйста введите другой логин -> ok$" <<<"$out" || fail "taken: $out"
grep -qx 'demo form: cancelled' <<<"$out" || fail "form again: $out"

# The first logon's reply held back for ten minutes: Esc half a second
# into the rounds ends them there, without the failure dialog; the login
# dialog comes again as it was filled, and the next rounds log on. The
# guard is far below the held reply, far above a prompt cancel.
stop_dealer
{ cat "$work/data.dealer"; echo 'fault logon delay=600000'; } > "$work/held.dealer"
start_dealer "$work/held.dealer"
out=$(CORVANT_WEB="http://127.0.0.1:$closed/" timeout 60 "$probe" login --port "$port" --login 1001 --password s3cr3t \
      --answers ok,ok --cancel-after 500) || fail "cancel: exit $?: $out"
grep -q 'delayed as scripted' "$work/dealer.log" || fail "cancel: the logon reply was not held back"
[ "$(grep '^attempt \|^logon: \|^cantconnect' <<<"$out" | tr '\n' ';')" = \
  "attempt main 10000: connected;logon: cancelled;attempt main 10000: connected;logon: ok;" ] || fail "cancel: $out"
[ "$(grep -c '^login dialog: login=1001 mode=0 servers=127.0.0.1:'"$port"',127.0.0.1:'"$port"' -> ok$' <<<"$out")" = 2 ] ||
  fail "cancel: the dialog again: $out"
grep -qx 'result: logged-on' <<<"$out" || fail "cancel: $out"
echo ok
