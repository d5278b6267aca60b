# The multiplexer core: arbitrary bytes as video and audio blocks of arbitrary sizes.
if(TARGET zentor_core)
  tuvo_add_fuzz_target(fuzz_mux
    SOURCES fuzz_mux.cpp
    LIBS zentor_core
    CORPUS corpus/mux)
endif()
