# The capture graph of scripts/make-vcd.sh (vorant + kesprel + zentor) against ffmpeg.
if(TARGET kesprel AND TARGET vorant AND TARGET zentor)
  target_compile_definitions(tuvo_bench PRIVATE TUVO_BENCH_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TUVO_BENCH_MODULE_DIR="${CMAKE_BINARY_DIR}/lib/gstreamer-1.0")
  add_dependencies(tuvo_bench kesprel vorant zentor vorant_engine brandol_engine)
endif()
