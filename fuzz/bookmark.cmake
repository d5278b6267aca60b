# DVD bookmark files: any bytes, as a whole file through the compound-file reader, and as the
# content of the "BookMark" stream.
tuvo_add_fuzz_target(fuzz_bookmark
  SOURCES fuzz_bookmark.cpp
  LIBS tuvo_bookmark
  CORPUS corpus/bookmark
  RUNS 5000)
