#include "fcUtil.h"

QString FormatTime100ns(qint64 time100ns) {
    // Whole milliseconds by integer division: the same truncation as the real-valued
    // formula, without its loss of precision on long times. quint64 keeps INT64_MIN whole.
    const bool negative = time100ns < 0;
    const quint64 magnitude =
        negative ? quint64(0) - static_cast<quint64>(time100ns) : static_cast<quint64>(time100ns);
    const quint64 ms = magnitude / 10000;
    const quint64 hours = ms / 3600000;
    const quint64 minutes = ms % 3600000 / 60000;
    const quint64 seconds = ms % 60000 / 1000;
    const quint64 millis = ms % 1000;
    const QString text = QStringLiteral("%1:%2:%3.%4")
                             .arg(hours, 2, 10, QLatin1Char('0'))
                             .arg(minutes, 2, 10, QLatin1Char('0'))
                             .arg(seconds, 2, 10, QLatin1Char('0'))
                             .arg(millis, 3, 10, QLatin1Char('0'));
    return negative ? QLatin1Char('-') + text : text;
}

bool PointInRect(const EdgeRect& rect, const QPoint& point) {
    return rect.left <= point.x() && point.x() <= rect.right && rect.top <= point.y() &&
           point.y() <= rect.bottom;
}
