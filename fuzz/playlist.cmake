# Play-list files of the playlist window (".tpl"): any bytes read without a crash.
tuvo_add_fuzz_target(fuzz_tpl
  SOURCES fuzz_tpl.cpp
  LIBS tuvo_playlistrules
  CORPUS corpus/tpl)
