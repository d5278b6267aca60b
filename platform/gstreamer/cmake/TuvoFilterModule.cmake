# tuvo_add_filter_module(<name> SOURCES ... [LIBS ...])
# Builds filter module <name> as the platform plugin lib<name>.so into
# ${CMAKE_BINARY_DIR}/lib/gstreamer-1.0 (where the tests' GST_PLUGIN_PATH points and the
# player looks when run from the build tree) and installs it into the program's own module
# folder, which the player registers with GStreamer at start. The module's sources define
# tuvoModuleRegistration().
# Everything linked in statically stays private to the module: each module carries its own
# copy of the framework and of the trace facility, with its own module-wide state.
set(TUVO_GST_PLUGIN_INSTALL_DIR "${CMAKE_INSTALL_LIBDIR}/Tuvo_DVD/gstreamer-1.0" CACHE PATH
    "Where the filter modules are installed (below the prefix unless absolute)")

function(tuvo_add_filter_module name)
  cmake_parse_arguments(M "NO_INSTALL" "" "SOURCES;LIBS" ${ARGN})
  set(TUVO_MODULE_NAME ${name})
  set(entry ${CMAKE_CURRENT_BINARY_DIR}/${name}_plugin_entry.cpp)
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/PluginEntry.cpp.in ${entry} @ONLY)
  add_library(${name} SHARED ${M_SOURCES} ${entry})
  target_link_libraries(${name} PRIVATE tuvo_gsthost ${M_LIBS})
  set_target_properties(${name} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib/gstreamer-1.0
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(${name} PRIVATE LINKER:--exclude-libs,ALL LINKER:-Bsymbolic)
  # Under the sanitizers the runtime's symbols come from the program that loads the module
  # (linked into ours, preloaded into the system's tools), so they stay undefined here.
  if(NOT TUVO_SANITIZE)
    target_link_options(${name} PRIVATE LINKER:--no-undefined)
  endif()
  if(NOT M_NO_INSTALL)
    install(TARGETS ${name} LIBRARY DESTINATION ${TUVO_GST_PLUGIN_INSTALL_DIR})
  endif()
endfunction()
