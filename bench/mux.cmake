# The multiplexer benchmark runs the zentor module in GStreamer pipelines.
target_link_libraries(tuvo_bench PRIVATE PkgConfig::GST)
if(TARGET zentor)
  add_dependencies(tuvo_bench zentor)
endif()
