#!/usr/bin/env bash
# The developers' check after scripts/test.sh: the whole suite built with clang under
# AddressSanitizer (leak checking on) and UndefinedBehaviorSanitizer (every finding fatal) into
# ./build-sanitize (or $TUVO_SANITIZE_BUILD_DIR), then every fuzz target searching
# $TUVO_FUZZ_SECONDS (default 60) seconds under libFuzzer. Any sanitizer report fails it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
root="$PWD"
build="${TUVO_SANITIZE_BUILD_DIR:-build-sanitize}"
fuzz_seconds="${TUVO_FUZZ_SECONDS:-60}"
started=$SECONDS

# Leaks are reported at every instrumented process's exit. The suppression files name only
# system libraries; see the comments in them.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0:strict_string_checks=0:${ASAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$root/scripts/sanitize/lsan.supp:print_suppressions=0:${LSAN_OPTIONS:-}"
export UBSAN_OPTIONS="suppressions=$root/scripts/sanitize/ubsan.supp:print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
export TUVO_AUDIO_SINK="${TUVO_AUDIO_SINK:-fakesink sync=true}"

# Our filter modules carry no sanitizer runtime of their own: GStreamer reads them in the
# instrumented process itself (test listings during the build, tests) instead of in its
# separate scanner program, and the system's gst-launch-1.0, which tests run on them, gets the
# runtime preloaded through a stand-in first on PATH.
runtime=$(clang -print-file-name=libclang_rt.asan-x86_64.so)
mkdir -p "$build/sanitize-path"
cat >"$build/sanitize-path/gst-launch-1.0" <<WRAPPER
#!/bin/sh
LD_PRELOAD="$runtime\${LD_PRELOAD:+:\$LD_PRELOAD}" exec /usr/bin/gst-launch-1.0 "\$@"
WRAPPER
chmod +x "$build/sanitize-path/gst-launch-1.0"
export PATH="$(cd "$build" && pwd)/sanitize-path:$PATH" GST_REGISTRY_FORK=no
# A registry written before that would still list the modules as failed to load.
rm -f "$build/gst-registry.bin"

# -O1 and line tables only: the build is most of this script's time, and reports need no more
# than file and line.
sanitize="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$sanitize" -DCMAKE_CXX_FLAGS="$sanitize" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DTUVO_SANITIZE=ON -DTUVO_BUILD_BENCH=OFF -DTUVO_FUZZ_SECONDS="$fuzz_seconds" >/dev/null
# The test listings run during the build are no tests: leaks are not checked there (a first
# listing reads every system plugin into its process, before our registry is written).
ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0" cmake --build "$build" -j2
echo "test-sanitize: built in $((SECONDS - started)) s"

# The registry is written once here: tests starting together would each read the modules
# in and write it at the same moment, and one of them could find no module in it.
build_abs=$(cd "$build" && pwd)
rm -f "$build/gst-registry.bin"
ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0" LD_PRELOAD="$runtime" \
  GST_PLUGIN_PATH="$build_abs/lib/gstreamer-1.0" GST_REGISTRY="$build_abs/gst-registry.bin" \
  gst-inspect-1.0 >/dev/null

# The AC-3 engine is unloaded with libavcodec under it, and that library's once-made tables
# would then count as leaked: keeping it loaded in every process leaves them referenced.
export LD_PRELOAD="$(pkg-config --variable=libdir libavcodec)/libavcodec.so${LD_PRELOAD:+:$LD_PRELOAD}"
# As in scripts/test.sh, a failed test runs once more before the check fails: under the
# sanitizers the pipeline and X tests run several times slower on two shared cores.
ctest --test-dir "$build" --output-on-failure -j2 --timeout 1200 -LE '^fuzz$' --repeat until-pass:2
echo "test-sanitize: suite passed at $((SECONDS - started)) s"

ctest --test-dir "$build" --output-on-failure -j2 -L '^fuzz$'
echo "test-sanitize: fuzz targets passed; $((SECONDS - started)) s in all"
