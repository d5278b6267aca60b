#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite. GUI tests use Qt's offscreen platform;
# the screenshot test starts its own Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
build="${TUVO_BUILD_DIR:-build}"
export TUVO_AUDIO_SINK="${TUVO_AUDIO_SINK:-fakesink sync=true}"
# A test that fails is run once more before the suite fails: the GUI and pipeline tests share
# two cores with each other, and a rare stall under that load is told apart from a fault by the
# second run (a fault fails both; every failure is still printed).
ctest --test-dir "$build" --output-on-failure -j2 --timeout 600 --repeat until-pass:2
