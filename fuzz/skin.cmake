# Skin files: any bytes read and composed without a crash.
tuvo_add_fuzz_target(fuzz_skin
  SOURCES fuzz_skin.cpp
  LIBS tuvo_skinfile
  DICT skin.dict
  CORPUS corpus/skin)
