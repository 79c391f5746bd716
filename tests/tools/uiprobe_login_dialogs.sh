#!/usr/bin/env bash
# corvant-uiprobe dialog login|connection: the access label, what OK gives
# back, the desktop's proxy copied in, a refused proxy port, and a server
# address cut short or a port that is no port refused without a server
# taken.
set -euo pipefail
source "$(dirname "$0")/lib/errors.sh"
uiprobe="$1/corvant-uiprobe"
export CORVANT_REGISTRY="$(mktemp -d)/registry"
trap 'rm -rf "$(dirname "$CORVANT_REGISTRY")"' EXIT
expect() {  # expect WHAT OUTPUT LINE-REGEX
  grep -qE -- "$3" <<<"$2" || { echo "$1: no line '$3' in:"; echo "$2"; exit 1; }
}
out=$(http_proxy=http://u:p@h:8080/ kept "$uiprobe" dialog connection --do "check 1216" --do "press 1217" --dump)
expect "desktop proxy address" "$out" $'^1124\tedit\th\t'
expect "desktop proxy port" "$out" $'^1215\tedit\t8080\t'
out=$(http_proxy= kept "$uiprobe" dialog connection --do "check 1216" --do "press 1217" --dump)
expect "no desktop proxy" "$out" $'^1215\tedit\t0\t'

out=$(kept "$uiprobe" dialog connection --main 10.1.2.3:70000 --do "press ok")
expect "server port" "$out" '^box: Настройка соединения \| Неправильный номер порта основного сервера: «70000»\. Порт — число от 1 до 65535\. -> ok$'
expect "server port" "$out" '^result=none$'
out=$(kept "$uiprobe" dialog connection --do "set 1123 43" --do "press ok" --do "set 1123 10.0.0.9" --do "set 1253 0" \
  --do "press ok" --do "set 1253 2002" --do "press ok")
expect "reserve address cut short" "$out" '^box: Настройка соединения \| Неправильный адрес дополнительного сервера: «43»\. .* -> ok$'
expect "reserve port 0" "$out" '^box: Настройка соединения \| Неправильный номер порта дополнительного сервера: «0»\. .* -> ok$'
expect "corrected" "$out" '^servers=10.0.0.1:2001,10.0.0.9:2002$'
out=$(kept "$uiprobe" dialog connection --do "check 1216" --do "press ok")
expect "proxy port 0" "$out" '^box: Прокси \| Неправильный номер порта -> ok$'
out=$(kept "$uiprobe" dialog connection --main 300.1.2.3:2001 --do "press ok")
expect "address modulo 256" "$out" '^servers=44.1.2.3:2001,10.0.0.2:443$'

# "По умолчанию" shows the "Downloading..." window while the list is
# fetched on a worker (here from a port that refuses: the addresses stay);
# the dialog's window is not held meanwhile.
out=$(CORVANT_WEB=http://127.0.0.1:9/ kept "$uiprobe" dialog connection --main 10.1.2.3:2001 --do "press 1019" --do "press ok")
expect "downloading window" "$out" '^while working: 548 Downloading\.\.\.$'
expect "addresses kept" "$out" '^servers=10.1.2.3:2001,'
! grep -q '^window held' <<<"$out" || { echo "the download held the window:"; echo "$out"; exit 1; }

out=$(kept "$uiprobe" dialog login --login bob --mode 1 --dump)
expect "label keeps its text" "$out" $'^1135\tlabel\tЛогин\t'
out=$(kept "$uiprobe" dialog login --login bob --do "select 1209 Просмотр" --do "press ok" --dump)
expect "label for accounts" "$out" $'^1135\tlabel\tСчет\t'
expect "access" "$out" '^result=ok login=bob mode=2 remember=1 offline=0 register=0$'
out=$(kept "$uiprobe" dialog login --offline --do "press cancel")
expect "cancel" "$out" '^result=none$'
echo ok
