# Subtitle files, movie descriptors and list files: any bytes read without a crash.
tuvo_add_fuzz_target(fuzz_subtitle
  SOURCES fuzz_subtitle.cpp
  LIBS tuvo_subtitles
  CORPUS corpus/subtitle)

tuvo_add_fuzz_target(fuzz_descriptor
  SOURCES fuzz_descriptor.cpp
  LIBS tuvo_subtitles
  CORPUS corpus/descriptor)

tuvo_add_fuzz_target(fuzz_playlist
  SOURCES fuzz_playlist.cpp
  LIBS tuvo_subtitles
  CORPUS corpus/playlist)
