# The CD source benchmark runs the Trevakflt module in GStreamer pipelines.
target_link_libraries(tuvo_bench PRIVATE PkgConfig::GST)
if(TARGET trevak_cdlib)
  target_link_libraries(tuvo_bench PRIVATE trevak_cdlib)
endif()
if(TARGET Trevakflt)
  add_dependencies(tuvo_bench Trevakflt)
endif()
