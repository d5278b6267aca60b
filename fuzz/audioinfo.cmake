# The audio information readers (MPEG audio frames, VBR headers, ID3v1 and ID3v2 tags) over
# arbitrary bytes.
tuvo_add_fuzz_target(fuzz_mpegaudio
  SOURCES fuzz_mpegaudio.cpp
  LIBS tuvo_audioinfo
  CORPUS corpus/mpegaudio)
