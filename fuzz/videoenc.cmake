# The video encoder's input: frames of arbitrary sizes and bytes through the converters and the
# filter with its real engine.
if(TARGET vorant_filter)
  tuvo_add_fuzz_target(fuzz_videoenc
    SOURCES fuzz_videoenc.cpp
    LIBS vorant_filter
    CORPUS corpus/videoenc
    RUNS 120)
  if(TARGET fuzz_videoenc)
    add_dependencies(fuzz_videoenc vorant_engine)
  endif()
endif()
