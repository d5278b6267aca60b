# The MPEG audio engine: each layer against ffmpeg's encoder of that layer, and the choice of the
# layer 2 encoder (libtwolame against libavcodec's MP2 encoder).
if(TARGET brandol_engine)
  pkg_check_modules(BRANDOL_BENCH REQUIRED IMPORTED_TARGET libavcodec libavutil twolame)
  target_link_libraries(tuvo_bench PRIVATE brandol_engine_headers PkgConfig::BRANDOL_BENCH
    ${CMAKE_DL_LIBS})
  # The engine's tests own the harness and the signal figures; the benchmark uses the same.
  target_include_directories(tuvo_bench PRIVATE ${PROJECT_SOURCE_DIR}/engines/brandol/tests)
  target_compile_definitions(tuvo_bench PRIVATE TUVO_BENCH_BUILD_DIR="${CMAKE_BINARY_DIR}")
  add_dependencies(tuvo_bench brandol_engine)
endif()
