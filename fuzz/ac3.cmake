# The AC-3 decoder filter with its real engine: arbitrary bytes as input samples.
if(TARGET dorvane_filter)
  tuvo_add_fuzz_target(fuzz_ac3
    SOURCES fuzz_ac3.cpp
    LIBS dorvane_filter
    CORPUS corpus/ac3
    RUNS 5000)
  if(TARGET fuzz_ac3)
    add_dependencies(fuzz_ac3 dorvane_engine)
  endif()
endif()
