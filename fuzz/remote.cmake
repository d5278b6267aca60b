# The remote-control receiver: serial bytes in arbitrary chunks, any packet size.
tuvo_add_fuzz_target(fuzz_remote
  SOURCES fuzz_remote.cpp
  LIBS tuvo_ui tuvo_util tuvo_transportrules
  CORPUS corpus/remote)
