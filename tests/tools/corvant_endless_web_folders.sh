#!/usr/bin/env bash
# Whoever answers on the web folders' address cannot keep the terminal from
# starting: with "web=" pointing at a server that sends interim replies
# without end ("HTTP/1.1 100 Continue", back to back), the server list
# download gives up at the login road's bound for "ip.xml" (the bytes a
# small file may take, or 30 s for the whole exchange) and the login window
# still appears (cancelled here, so the run ends at once). The log names the
# download's end; a run still going after twice the time bound is the
# fault.
set -euo pipefail
tools="$1"
terminal="$tools/../app/corvant"
dir=$(mktemp -d)
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$dir"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR="$dir/xdg"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export CORVANT_HOME="$dir/home"
mkdir -p "$CORVANT_HOME"
fail() { echo "FAIL: $1"; echo "--- Brimla.log"; cat "$CORVANT_HOME/Brimla.log" 2>/dev/null || true; exit 1; }

# The server: every request it reads is answered with interim replies, in
# blocks, until the client goes; each request line goes to its log.
python3 - "$dir/server.log" >"$dir/port" <<'PY' &
import socket, sys, threading
log = open(sys.argv[1], 'a', buffering=1)
listener = socket.socket()
listener.bind(('127.0.0.1', 0))
listener.listen(8)
print(listener.getsockname()[1], flush=True)
block = b'HTTP/1.1 100 Continue\r\n\r\n' * 2000
def serve(conn):
    with conn:
        request = b''
        while b'\r\n\r\n' not in request:
            data = conn.recv(4096)
            if not data:
                return
            request += data
        log.write(request.split(b'\r\n', 1)[0].decode('latin-1') + '\n')
        try:
            while True:
                conn.sendall(block)
        except OSError:
            pass
while True:
    conn, _ = listener.accept()
    threading.Thread(target=serve, args=(conn,), daemon=True).start()
PY
server_pid=$!
for _ in $(seq 100); do [ -s "$dir/port" ] && break; sleep 0.1; done
port=$(cat "$dir/port")
[ -n "$port" ] || fail "the server did not start"
printf '[system]\nweb=http://127.0.0.1:%s/\n' "$port" \
  >"$CORVANT_HOME/Velmora.ini"

set +e
timeout 60 env CORVANT_AUTOLOGIN=cancel "$terminal" >"$dir/out" 2>"$dir/err"
status=$?
set -e
[ "$status" != 124 ] || fail "no login window within twice the server list's bound"
[ "$status" = 0 ] || fail "exit $status: $(cat "$dir/err")"
grep -q "^GET /update/ip.xml HTTP/1.1$" "$dir/server.log" || fail "ip.xml was not asked for: $(cat "$dir/server.log")"
log=$(cat "$CORVANT_HOME/Brimla.log")
# At whichever bound comes first: the bytes read (a server as fast as this
# one) or the time of the whole exchange.
grep -qE "HttpSession: http://127\.0\.0\.1:$port/update/ip\.xml: failed: .*\((the reply is longer than [0-9]+ bytes|the exchange took longer than 30000 ms)\)$" <<<"$log" ||
  fail "the download's end is not logged"
grep -q 'login: server list: not downloaded' <<<"$log" || fail "no server list step"
grep -q 'login: login dialog: cancelled' <<<"$log" || fail "the login window did not appear"
echo ok
