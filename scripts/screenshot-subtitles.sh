#!/usr/bin/env bash
# Czech and Russian subtitles on the demo picture, one screenshot above the other:
#   scripts/screenshot-subtitles.sh OUT.png
# The subtitle files are legacy text as made on Windows, the Czech one in Windows-1250 (block
# format) and the Russian one in Windows-1251 (frame format), listed by a Windows-1250
# descriptor over the demo movie's parts: every letter on the picture shows the code page
# detected per file and the subtitle font's fallback faces. The program is $TUVO_BIN, as for
# screenshot.sh, which takes each picture.
set -euo pipefail

[[ $# -eq 1 ]] || { echo "usage: $0 OUT.png" >&2; exit 2; }
out=$1
root=$(cd "$(dirname "$0")/.." && pwd)
# The demo movie's parts lie in the share folder beside the program, as screenshot.sh finds them.
demo=$(cd "$(dirname "${TUVO_BIN:-$root/build/bin/Tuvo_DVD}")/.." && pwd)/share/Tuvo_DVD/demo
[[ -f $demo/demo1.mpg ]] || { echo "screenshot-subtitles: no demo movie in $demo" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# From UTF-8 (this script) to the code page a Windows editor would have saved in.
encode() { iconv -f UTF-8 -t "$1" >"$2"; }
printf '%s\r\n' 1 '00:00:00,200 --> 00:01:00,000' \
    'Příliš žluťoučký kůň úpěl ďábelské ódy.' 'Šťastnou cestu, přátelé! Že by?' '' |
    encode WINDOWS-1250 "$work/cs.srt"
printf '%s\r\n' '{5}{1500}Съешь же ещё этих мягких французских булок,|да выпей чаю. Привет, мир!' |
    encode WINDOWS-1251 "$work/ru.sub"
printf '%s\r\n' '[MICRO DVD INI FILE]' '[MAIN]' 'TITLE=Žluťoučký kůň – ukázka' 'CDNUMBER=1' \
    'ASPECTRATIO=16:9' '[MOVIE]' "DIRECTORY=$demo" 'AVINAME=demo1.mpg' 'CD1FRAMES=250' \
    'AVI2NAME=demo2.mpg' 'CD2FRAMES=500' '[SUBTITLES]' 'DIRECTORY=.' '1=CZE Czech' 'FILE=cs.srt' \
    '2=RUS Russian' 'FILE=ru.sub' |
    encode WINDOWS-1250 "$work/languages.mvd"

for stream in cs:'CZE Czech' ru:'RUS Russian'; do
    TUVO_DEMO_DESCRIPTOR=$work/languages.mvd TUVO_DEMO_SUBTITLE=${stream#*:} \
        bash "$root/scripts/screenshot.sh" --demo "$work/${stream%%:*}.png" >/dev/null
done
convert "$work/cs.png" "$work/ru.png" -append "$out"
echo "$out"
