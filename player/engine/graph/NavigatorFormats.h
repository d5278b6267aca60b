#pragma once
// The navigator's "title" and "chapter" formats are registered at run time. Their numbers lie
// past the last enumerator of GstFormat, and C++ may not hold such a number in the enum type
// (a load of it is undefined), while C may. So the DVD graph keeps every format as an int and
// crosses into GStreamer through these C functions, which alone make the GstFormat.
#include <gst/gst.h>

#ifdef __cplusplus
extern "C" {
#endif

// GST_FORMAT_UNDEFINED (0) when no element has registered the nick.
int tuvo_format_by_nick(const char* nick);
const char* tuvo_format_name(int format);
gboolean tuvo_pad_query_position(GstPad* pad, int format, gint64* value);
gboolean tuvo_pad_query_duration(GstPad* pad, int format, gint64* value);
// A flushing seek; position < 0 keeps the position and changes only the rate.
gboolean tuvo_element_seek(GstElement* element, double rate, int format, gint64 position);

#ifdef __cplusplus
}
#endif
