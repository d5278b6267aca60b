#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite. GUI tests use Qt's offscreen platform;
# the screenshot test starts its own Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
build="${TUVO_BUILD_DIR:-build}"
export TUVO_AUDIO_SINK="${TUVO_AUDIO_SINK:-fakesink sync=true}"
ctest --test-dir "$build" --output-on-failure -j2 --timeout 600
