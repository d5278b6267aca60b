#!/usr/bin/env bash
# Small PAL DVD-Video discs for the tests, made with ffmpeg, dvdauthor and genisoimage:
#   OUT/StillMenu     first play shows a menu that holds its still picture for good, with one
#                     button that plays the title (6 s, chapters at 0, 2 and 4 s)
#   OUT/Chapters      the same title alone (no menu)
#   OUT/Chapters.iso  an ISO 9660 image of OUT/Chapters
#   OUT/Menu          first play shows a root menu on a still picture with three buttons (each
#                     with highlight and select colours): the first and the third play title 1,
#                     the second title 2. Title 1: 10 s, chapters at 0 and 2 s, AC-3 audio, two
#                     subpicture streams, English (a box at the left) and German (at the right),
#                     each shown anew every second.
#                     Title 2: 48 s in 120 chapters of 0.4 s. Both titles end in the menu.
#                     Buttons, at 720 x 576: x 100..300, y 100..160, 250..310 and 400..460.
# usage: scripts/make_test_dvd.sh OUT
set -euo pipefail
if [[ $# -ne 1 ]]; then
    echo "usage: $0 OUT" >&2
    exit 2
fi
out=$1
mkdir -p "$out"
cd "$out"
export VIDEO_FORMAT=PAL
work=$(mktemp -d "$PWD/.dvd.XXXXXX")
trap 'rm -rf "$work"' EXIT

ffmpeg -v error -y -f lavfi -i "color=c=navy:s=720x576:r=25" \
    -f lavfi -i "anullsrc=r=48000:cl=stereo" -t 1 -aspect 4:3 -target pal-dvd "$work/menu.mpg"
ffmpeg -v error -y -f lavfi -i "testsrc=size=720x576:rate=25" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000" -t 6 -aspect 4:3 -target pal-dvd \
    "$work/title.vob"

# A disc with the title, its first play and menus given as $2 (dvdauthor XML), into folder $1.
author() {
    cat >"$work/disc.xml" <<XML
<dvdauthor dest="$1">
  $2
  <titleset>
    <titles>
      <pgc><vob file="$work/title.vob" chapters="0,0:02,0:04"/></pgc>
    </titles>
  </titleset>
</dvdauthor>
XML
    dvdauthor -x "$work/disc.xml" >"$work/log" 2>&1 || { cat "$work/log" >&2; exit 1; }
}

# The root menu's picture with its three buttons; each picture holds one colour on transparency.
button_picture() {
    convert -size 720x576 xc:none -fill "$2" -draw 'rectangle 100,100 300,160' \
        -draw 'rectangle 100,250 300,310' -draw 'rectangle 100,400 300,460' \
        -type Palette -colors 2 "$work/$1.png"
}
button_picture buttons '#ffffff'
button_picture highlight '#ffff00'
button_picture select '#ff0000'
cat >"$work/buttons.xml" <<XML
<subpictures><stream><spu force="yes" start="00:00:00.00" image="$work/buttons.png"
    highlight="$work/highlight.png" select="$work/select.png">
  <button name="b1" x0="100" y0="100" x1="300" y1="160" down="b2"/>
  <button name="b2" x0="100" y0="250" x1="300" y1="310" up="b1" down="b3"/>
  <button name="b3" x0="100" y0="400" x1="300" y1="460" up="b2"/>
</spu></stream></subpictures>
XML
spumux -m dvd "$work/buttons.xml" <"$work/menu.mpg" >"$work/rootmenu.mpg" 2>"$work/log" ||
    { cat "$work/log" >&2; exit 1; }

# Title 1 with one subpicture stream per language, each a box shown for the whole title.
ffmpeg -v error -y -f lavfi -i "testsrc=size=352x288:rate=25" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000" -t 10 -aspect 4:3 -target pal-dvd \
    -s 352x288 "$work/short.mpg"
for stream in 0 1; do
    convert -size 352x288 xc:none -fill '#ffffff' \
        -draw "rectangle $((20 + 170 * stream)),220 $((160 + 170 * stream)),260" \
        -type Palette -colors 2 "$work/sub$stream.png"
    # A unit per second, as subtitle lines come, so a stream chosen while the title plays
    # shows its box within a second.
    {
        echo "<subpictures><stream>"
        for second in $(seq 0 9); do
            echo "<spu start=\"00:00:0$second.00\" end=\"00:00:0$second.90\"
                image=\"$work/sub$stream.png\"/>"
        done
        echo "</stream></subpictures>"
    } >"$work/sub$stream.xml"
    spumux -m dvd -s "$stream" "$work/sub$stream.xml" <"$work/short.mpg" >"$work/short$stream.mpg" \
        2>"$work/log" || { cat "$work/log" >&2; exit 1; }
    mv "$work/short$stream.mpg" "$work/short.mpg"
done
# Title 2: one GOP of 0.4 s per chapter.
ffmpeg -v error -y -f lavfi -i "smptebars=size=352x288:rate=25" \
    -f lavfi -i "sine=frequency=660:sample_rate=48000" -t 49 -aspect 4:3 -target pal-dvd \
    -s 352x288 -g 10 "$work/long.mpg"
chapters=0
for i in $(seq 1 119); do
    chapters+=$(printf ',0:%02d.%03d' $((i * 400 / 1000)) $((i * 400 % 1000)))
done

rm -rf StillMenu Chapters Chapters.iso Menu
author StillMenu '<vmgm>
    <fpc>jump menu 1;</fpc>
    <menus>
      <pgc entry="title">
        <vob file="'"$work"'/menu.mpg" pause="inf"/>
        <button>jump title 1;</button>
      </pgc>
    </menus>
  </vmgm>'
author Chapters '<vmgm/>'
cat >"$work/disc.xml" <<XML
<dvdauthor dest="Menu">
  <vmgm>
    <fpc>jump menu 1;</fpc>
    <menus>
      <pgc entry="title">
        <vob file="$work/rootmenu.mpg" pause="inf"/>
        <button name="b1">jump title 1;</button>
        <button name="b2">jump title 2;</button>
        <button name="b3">jump title 1;</button>
      </pgc>
    </menus>
  </vmgm>
  <titleset>
    <titles>
      <subpicture lang="en"/>
      <subpicture lang="de"/>
      <pgc><vob file="$work/short.mpg" chapters="0,0:02"/><post>call vmgm menu 1;</post></pgc>
      <pgc><vob file="$work/long.mpg" chapters="$chapters"/><post>call vmgm menu 1;</post></pgc>
    </titles>
  </titleset>
</dvdauthor>
XML
dvdauthor -x "$work/disc.xml" >"$work/log" 2>&1 || { cat "$work/log" >&2; exit 1; }
genisoimage -quiet -dvd-video -V CHAPTERS -o Chapters.iso Chapters
