/*
 * Appends each message as a UTF-8 line to the platform log file while LogEnabled is set; any
 * failure drops the message silently.
 */
#include "fcUtil.h"

#include <QFile>
#include <platform/Paths.h>

bool LogEnabled = false;

void WriteLog(const QString& message) {
    if (!LogEnabled)
        return;
    const QString path = platform::logFilePath();
    if (!platform::ensureParentDir(path))
        return;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    file.write(message.toUtf8() + "\r\n");
    file.flush();
    file.close();
}
