#pragma once
#include <QString>

namespace platform {

// Folder of the file that holds this layer's code: the program's folder, or a module's when
// the layer is linked into a GStreamer module that another program (gst-launch-1.0, any
// player) has loaded.
QString codeDir();

// `compiledPath` (a folder of the build tree) when the running program or the module holding
// this code lies inside the build tree it was built in, else empty: an installed copy never
// reads the tree it came from, even where that tree still exists.
QString buildTreePath(const char* compiledPath);

} // namespace platform
