# The disc-image drive's cue sheets and drive lists: arbitrary text.
if(TARGET trevak_cdlib)
  tuvo_add_fuzz_target(fuzz_cuesheet
    SOURCES fuzz_cuesheet.cpp
    LIBS trevak_cdlib
    DICT cuesheet.dict
    CORPUS corpus/cuesheet)
endif()
