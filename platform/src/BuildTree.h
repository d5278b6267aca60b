#pragma once
#include <QString>

namespace platform {

// `compiledPath` (a folder of the build tree) when the running program lies inside the build
// tree it was built in, else empty: an installed copy never reads the tree it came from, even
// where that tree still exists.
QString buildTreePath(const char* compiledPath);

} // namespace platform
