#pragma once
// Free routines shared by the player's windows: the diagnostic log, lookups in a playback
// graph, the audio re-route, display modes and TV-out keys, key-name tables, time and path
// formatting, the start-with-the-session entry and the source of saved graph files.
// Everything here runs on the GUI thread.
#include <QByteArray>
#include <QPoint>
#include <QString>
#include <QtCore/qnamespace.h>
#include <QtGlobal>
#include <functional>
#include <gst/gst.h>

// ---- Diagnostic log ----

// False at process start; the main window turns it on once and never off.
extern bool LogEnabled;

// Appends message + CR LF (UTF-8) to platform::logFilePath(). Opens and closes the file on
// every call; I/O errors are swallowed and then nothing is written.
void WriteLog(const QString& message);

// ---- Playback graph ----
// A graph is a bin (normally the pipeline), a filter an element, a pin a pad.

// Searches graph and its sub-bins in iteration order for the first element whose name (cut to
// 128 characters, then trimmed) equals the trimmed name. On success *filter, when not null,
// receives a new reference the caller must unref.
bool FindFilterByName(GstBin* graph, const QString& name, GstElement** filter);
bool GraphHasFilter(GstBin* graph, const QString& name);
// Calls visit for every element of graph and its sub-bins in iteration order until it returns
// false; the element is only borrowed for the call.
void ForEachFilter(GstBin* graph, const std::function<bool(GstElement*)>& visit);

enum PinDirection : int { PinInput = 0, PinOutput = 1 }; // input = sink pad, output = src pad

// First pad of the given direction. On success *pin, when not null, receives a new reference.
bool FindPinByDirection(GstElement* filter, int direction, GstPad** pin);

// The stock audio sink: the gst-launch description in $TUVO_AUDIO_SINK when set (tests use
// "fakesink"), else "autoaudiosink". A description of several elements becomes a bin with a
// ghost sink pad. Returns a floating reference, or null when it cannot be made.
GstElement* createDefaultAudioSink();

// Replaces whatever follows the element "InterVideo Audio Decoder" by the stock audio sink,
// named "Default WaveOut Device", converting the format when a direct link is refused.
// False on the first failing step; the changes made before it stay in the graph.
bool RouteAudioToWaveOut(GstBin* graph);

// ---- Display modes and TV out ----

// Mode saved by ChangeDisplay and brought back by RestoreDisplay; 0 until the first call.
extern int SavedDisplayWidth;
extern int SavedDisplayHeight;
extern int SavedDisplayBits;
extern int SavedDisplayRefresh; // Hz

// Switches the primary display to the first offered mode equal in all four values.
bool SetDisplayMode(int width, int height, int bits, int refresh);
// Each pointer may be null. All values are 0 when no display can be queried.
void GetDisplayMode(int* width, int* height, int* bits, int* refresh);
// "w,h,bits,refresh," -> the numbers between the commas; a piece that is not a number gives -1
// and a missing comma leaves that value and all later ones 0. So "1024,768,32,75" (no final
// comma) gives refresh 0.
void ParseDisplayMode(const QString& text, int& width, int& height, int& bits, int& refresh);

// fullScreenMode is the text form read by ParseDisplayMode; tvOut sends the TV-out key combo.
void ChangeDisplay(const QString& fullScreenMode, bool tvOut);
void RestoreDisplay(bool tvOut);

// shiftSet is a combination of platform::KeyModifier (ModCtrl, ModShift, ModAlt).
// False when no key could be injected.
bool SendKeyCombo(int virtualKey, unsigned shiftSet, bool extended);

// ---- Key names and code texts ----

// Each character's code as upper-case hex without leading zeros: "12FF" -> "31324646".
QString HexOfText(const QString& text);
// Each byte's value the same way: {5, 26, 0} -> "51A0".
QString HexOfBytes(const QByteArray& bytes);

// Key codes are those Qt reports for a key press (Qt::Key), with Qt::KeypadModifier added
// for the numeric pad's plus and minus ("GREY+", "GREY-"). Key name ("LEFT", "F10", "GREY+",
// ...) -> key code; other texts give the code of their first character, upper-cased; a blank
// text gives 0.
int KeyTextToCode(const QString& text);
// The key code of a key press as bindings compare it (see KeyMatches).
int KeyCodeOfEvent(int key, Qt::KeyboardModifiers modifiers);
// Whether a key press (KeyCodeOfEvent) runs a command bound to binding (KeyTextToCode); 0
// never matches.
bool KeyMatches(int binding, int code);
// Key code -> key name or character; digits and codes without a name give an empty text.
QString KeyCodeToText(int code);

// ---- Formatting and geometry ----

// 100-ns units -> "hh:mm:ss.mmm"; hours keep growing past 99; a negative time gets a leading
// "-" before the magnitude.
QString FormatTime100ns(qint64 time100ns);

// Unlike QRect, right and bottom are the coordinates of the last column and row themselves,
// as given; nothing is derived from a width.
struct EdgeRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};
// Edges included: left <= x <= right and top <= y <= bottom.
bool PointInRect(const EdgeRect& rect, const QPoint& point);

// ---- Session start, descriptors and graph files ----

// on: write the autostart entry valueName that runs programPath; off: remove it.
// False on an I/O error.
bool SetRunAtStartup(const QString& programPath, const QString& valueName, bool on);

// Combines a descriptor's path, a folder reference and a file reference into a media path.
// Both "\" and "/" separate folders in the inputs; the result uses "/". With a blank fileRef
// the descriptor itself is returned and folderRef/fileRef receive its folder and file name.
QString ResolveMediaPath(const QString& descriptorPath, QString& folderRef, QString& fileRef);

// The media file a saved graph file names after "SOURCE" in double quotes: that file when it
// exists, else the file of the same name beside the graph file, else path itself. Empty when
// path is no regular file or cannot be read.
QString GraphFileSource(const QString& path);
