#!/usr/bin/env bash
# Screens from outside: a layout saved, loaded and saved again keeps its
# bytes; old versions are offered for conversion; a file whose layout
# cannot be built is told, kept as FILE.damaged and shows the empty one.
set -euo pipefail
source "$(dirname "$0")/lib/errors.sh"
uiprobe="$1/corvant-uiprobe"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export CORVANT_HOME="$dir/home"
check() {
  [ "$2" = "$3" ] || { echo "$1: expected"; echo "$2"; echo "got"; echo "$3"; exit 1; }
}
kept "$uiprobe" screen --size 800x600 --do "command 1" --save "$dir/a.scr" >/dev/null
out=$(kept "$uiprobe" screen "$dir/a.scr" --size 800x600 --tree --save "$dir/b.scr" | grep -v '^name=')
check "loaded tree" $'loaded=1\nmain 2x1\n  split 1x2\n    view 1 Empty 0,0 400x560\n    view 1 Empty 0,1 395x560\n  tabs' "$out"
cmp "$dir/a.scr" "$dir/b.scr"
default=$'main 2x1\n  view 1 Empty 0,0 800x560\n  tabs'
sed 's/version="2"/version="3"/' "$dir/a.scr" >"$dir/v3.scr"
out=$(kept "$uiprobe" screen "$dir/v3.scr" --answer yes --tree | grep -v '^name=')
check "version 3" "box: $dir/v3.scr | Устаревший формат файла экрана. Конвертировать? -> yes
box: $dir/v3.scr | No appropriate converter! -> ok
loaded=0
notice: Файл экрана «New0» ($dir/v3.scr) не конвертирован из старого формата; файл не будет перезаписан. Экран открыт пустым.
$default" "$out"
sed 's/version="2"/version="1"/' "$dir/a.scr" >"$dir/v1.scr"
cp "$dir/v1.scr" "$dir/v1.orig"
out=$(kept "$uiprobe" screen "$dir/v1.scr" --answer no | grep '^loaded')
check "refused conversion" "loaded=0" "$out"
cmp "$dir/v1.scr" "$dir/v1.orig"
sed 's/row="1" col="0" LEVEL="1"/row="5" col="0" LEVEL="1"/' "$dir/a.scr" >"$dir/r5.scr"
out=$(kept "$uiprobe" screen "$dir/r5.scr" --tree --save "$dir/r5.scr" | grep -v '^name=')
check "row 5" "loaded=0
notice: Файл экрана «New0» ($dir/r5.scr) не содержит раскладки, которую можно показать. Его копия сохранена как $dir/r5.scr.damaged. Экран открыт пустым; файл останется как есть, пока на экране ничего не размещено.
$default" "$out"
sed 's/row="1" col="0" LEVEL="1"/row="5" col="0" LEVEL="1"/' "$dir/a.scr" | cmp - "$dir/r5.scr"
cmp "$dir/r5.scr" "$dir/r5.scr.damaged"
echo ok
