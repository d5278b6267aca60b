// Prints the folders a program finds its read-only files in, one a line: share, engines,
// modules. The tests copy it into prefixes of their own to see what an installed copy finds.
#include "platform/DynamicLibrary.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    for (const QString& folder :
         {platform::shareDir(), platform::engineDir(), platform::moduleDir()})
        std::printf("%s\n", folder.toUtf8().constData());
    return 0;
}
