/*
 * C wrappers that take a format as an int and convert it to GstFormat only here, where C allows
 * numbers past the enum's last enumerator. Each one forwards straight to the matching GStreamer
 * call.
 */
#include "NavigatorFormats.h"

int tuvo_format_by_nick(const char* nick) {
    return (int)gst_format_get_by_nick(nick);
}

const char* tuvo_format_name(int format) {
    return gst_format_get_name((GstFormat)format);
}

gboolean tuvo_pad_query_position(GstPad* pad, int format, gint64* value) {
    return gst_pad_query_position(pad, (GstFormat)format, value);
}

gboolean tuvo_pad_query_duration(GstPad* pad, int format, gint64* value) {
    return gst_pad_query_duration(pad, (GstFormat)format, value);
}

gboolean tuvo_element_seek(GstElement* element, double rate, int format, gint64 position) {
    /* Only the start may change; the stop keeps its value (GST_SEEK_TYPE_NONE both times). */
    return gst_element_seek(element, rate, (GstFormat)format, GST_SEEK_FLAG_FLUSH,
                            position < 0 ? GST_SEEK_TYPE_NONE : GST_SEEK_TYPE_SET,
                            position < 0 ? 0 : position, GST_SEEK_TYPE_NONE, 0);
}
