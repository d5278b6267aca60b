# The video encoder: converters against libswscale, the element against ffmpeg.
if(TARGET vorant)
  pkg_check_modules(VORANT_BENCH_SWS REQUIRED IMPORTED_TARGET libswscale libavutil)
  target_link_libraries(tuvo_bench PRIVATE vorant_convert PkgConfig::VORANT_BENCH_SWS)
  target_compile_definitions(tuvo_bench PRIVATE
    TUVO_BENCH_PLUGIN_DIR="${CMAKE_BINARY_DIR}/lib/gstreamer-1.0")
  add_dependencies(tuvo_bench vorant vorant_engine)
endif()
