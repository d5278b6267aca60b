#!/usr/bin/env bash
# Sets up, builds and starts the player on the bundled demo movie. A media path given as an
# argument is opened instead.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
build="${TUVO_BUILD_DIR:-build}"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display found; starting the player on a virtual X server (Xvfb :99)" >&2
  Xvfb :99 -screen 0 1280x800x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  xvfb=$!
  trap 'kill $xvfb 2>/dev/null || true' EXIT
  export DISPLAY=:99
  for _ in $(seq 50); do [ -S /tmp/.X11-unix/X99 ] && break; sleep 0.1; done
fi
exec_args=("$@")
if [ ${#exec_args[@]} -eq 0 ]; then
  exec_args=("$build/share/Tuvo_DVD/demo/Demo.mvd")
fi
"$build/bin/Tuvo_DVD" "${exec_args[@]}"
