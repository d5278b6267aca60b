#!/usr/bin/env bash
# make-vcd.sh INPUT OUTPUT
# Writes a PAL Video CD MPEG file from any media file GStreamer can decode: the picture scaled to
# 352x288 at 25 frames/s and encoded by vorant (MPEG-1 video, profile "MPEG-1 Video CD"), the
# sound resampled to 44.1 kHz stereo and encoded by kesprel (layer 2, 224 kbit/s), both
# interleaved by zentor into an MPEG-1 system stream of 2324-byte packs.
#
# The modules are taken from $TUVO_MODULE_DIR when set, else from the build tree next to this
# script (build/lib/gstreamer-1.0), else from the installed program's module folder
# (<prefix>/lib/Tuvo_DVD/gstreamer-1.0, found beside the installed Tuvo_DVD program). Their
# engines come from the engines folder beside the modules. An input without sound makes a
# stream of pictures only.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 INPUT OUTPUT" >&2
  exit 2
fi
input=$1
output=$2
if [ ! -r "$input" ]; then
  echo "make-vcd: cannot read $input" >&2
  exit 1
fi

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
find_modules() {
  local dir
  if [ -n "${TUVO_MODULE_DIR:-}" ]; then
    echo "$TUVO_MODULE_DIR"
    return
  fi
  for dir in "${TUVO_BUILD_DIR:-$here/../build}/lib/gstreamer-1.0" \
             "$(dirname "$(command -v Tuvo_DVD 2>/dev/null || echo /nonexistent/bin/x)")/../lib/Tuvo_DVD/gstreamer-1.0" \
             /usr/local/lib/Tuvo_DVD/gstreamer-1.0 /usr/lib/Tuvo_DVD/gstreamer-1.0; do
    if [ -e "$dir/libkesprel.so" ]; then
      (cd "$dir" && pwd)
      return
    fi
  done
}
modules=$(find_modules)
if [ -z "$modules" ] || [ ! -e "$modules/libkesprel.so" ]; then
  echo "make-vcd: the Tuvo_DVD filter modules were not found; set TUVO_MODULE_DIR" >&2
  exit 1
fi
export GST_PLUGIN_PATH="$modules${GST_PLUGIN_PATH:+:$GST_PLUGIN_PATH}"
if [ -z "${TUVO_ENGINE_DIR:-}" ] && [ -d "$modules/../engines" ]; then
  export TUVO_ENGINE_DIR="$modules/../engines"
fi
for module in vorant kesprel zentor; do
  if [ ! -e "$modules/lib$module.so" ]; then
    echo "make-vcd: the module $module is missing from $modules" >&2
    exit 1
  fi
done

uri=$(realpath "$input")
uri="file://$(python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1]))' "$uri")"
video_caps="video/x-raw,width=352,height=288,format=YUY2"
audio_caps="audio/x-raw,format=S16LE,layout=interleaved,rate=44100,channels=2"
# An input without sound makes a stream without sound.
audio_branch=()
streams=$(gst-discoverer-1.0 "$uri" 2>/dev/null || true)
if [[ $streams == *"audio #"* ]]; then
  audio_branch=(
    d. ! queue max-size-buffers=0 max-size-bytes=0 max-size-time=2000000000
       ! audioconvert ! audioresample ! audiorate ! "$audio_caps"
       ! tuvohelvanempegaudioencoder layer=2 bitrate=224 mode=0 ! queue ! mux.audio_input)
fi

rm -f "$output"
gst-launch-1.0 -q \
  uridecodebin uri="$uri" name=d \
  d. ! queue max-size-buffers=0 max-size-bytes=0 max-size-time=2000000000 \
     ! videorate ! video/x-raw,framerate=25/1 \
     ! videoconvertscale add-borders=true ! "$video_caps" \
     ! tuvohelvanempegvideoencoder profile=1 ! queue ! mux.video_input \
  "${audio_branch[@]}" \
  tuvohelvanempegmultiplexer name=mux ! filesink location="$output"
