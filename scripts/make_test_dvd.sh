#!/usr/bin/env bash
# Small PAL DVD-Video discs for the tests, made with ffmpeg, dvdauthor and genisoimage:
#   OUT/StillMenu     first play shows a menu that holds its still picture for good, with one
#                     button that plays the title (6 s, chapters at 0, 2 and 4 s)
#   OUT/Chapters      the same title alone (no menu)
#   OUT/Chapters.iso  an ISO 9660 image of OUT/Chapters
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

rm -rf StillMenu Chapters Chapters.iso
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
genisoimage -quiet -dvd-video -V CHAPTERS -o Chapters.iso Chapters
