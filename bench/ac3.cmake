# AC-3 decoding through the dorvane module and its engine, against the platform's decoders.
if(TARGET dorvane)
  target_link_libraries(tuvo_bench PRIVATE PkgConfig::GST)
  target_compile_definitions(tuvo_bench PRIVATE
    TUVO_BENCH_PLUGIN_DIR="${CMAKE_BINARY_DIR}/lib/gstreamer-1.0")
  add_dependencies(tuvo_bench dorvane dorvane_engine)
endif()
