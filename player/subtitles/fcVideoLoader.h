#pragma once
// Subtitle files read into the option store's timed table, and every opened path read into its
// table of parts: a plain file, a movie descriptor ("[MICRO DVD INI FILE]") or an .M3U/.LST
// list. GUI thread only. Files are text in any encoding: a byte-order mark decides, else valid
// UTF-8, else the code page forced in the options, else the one detected per file.
// Nothing here shows a window; failures are results and lines in the diagnostic log.
#include "settings/store/fcVideoOption.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <stdexcept>

// A frame-format subtitle file holds a number that is not an integer. It abandons the load and
// travels to whoever opened the medium, which shows what() and ends that open; the entries
// stored before the bad line stay in the row.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The video window's subtitle fields. TfrmVideo embeds one and passes it to SelectSubtitle; the
// media timer passes FSubtitleStart, FSubtitleStop and FSubtitleLines to FindSubtitle.
struct TSubtitleState {
    bool FSubtitlesLoaded = false; // result of the last LoadSubtitle
    bool FSubtitleShown = false;
    int FShownSubtitle = -1;          // index into SubtitleFiles; -1 = off
    std::uint32_t FSubtitleStart = 0; // frame range of the entry found last (search cache)
    std::uint32_t FSubtitleStop = 0;  // inclusive
    QStringList FSubtitleLines;       // 0 or 5 entries, top to bottom
};

// ---- Subtitles ------------------------------------------------------------------------------

enum class TSubtitleFormat {
    Unknown, // first line neither the number 1 nor starting with "{"; nothing stored
    Block,   // numbered cues with "hh:mm:ss,mmm --> hh:mm:ss,mmm" timing lines (milliseconds)
    Frame,   // one "{start}{stop}text|text" line per entry (frame numbers)
};

// Reads the file named by SubtitleFiles[SubtitleIndex] into row SubtitleIndex, which is emptied
// first. False when SubtitleIndex names no row or no listed file, when the file cannot be read,
// when its format is unknown (told from its first line, without reading further) or when it
// is larger than a subtitle file can be (16 MiB; logged). At most 2000 entries are kept; the
// rest of the file is ignored. The text is decoded as platform::decodeFileText does, with
// TextCodePage forced unless it is "Automatic", so a byte-order mark is no part of the first
// line. Throws EConvertError (see there).
bool LoadSubtitle(TfcVideoOption& options);

// The format a file is in, by its first line (decoded).
TSubtitleFormat SubtitleFormatOf(const QString& firstLine);

// The parser under LoadSubtitle: fills entries 1..2000 of an empty row from the file's bytes.
// forcedCodePage as for platform::decodeFileText. Throws EConvertError like LoadSubtitle.
TSubtitleFormat ReadSubtitleData(const QByteArray& bytes, TSubtitleRow& row,
                                 const QByteArray& forcedCodePage = {});

// Milliseconds -> frame at fps, rounding halves to even: 1500 ms at 25 fps is frame 37.
// Results outside 0..UINT32_MAX (and a fps that is not a finite number) are clamped.
std::uint32_t SubtitleMsToFrame(std::uint32_t ms, double fps);

// The entry of row SubtitleIndex that covers frame (numbered over the whole movie). start and
// stop are the caller's cache: while frame lies in it nothing is searched. Otherwise the walk
// goes from SubtitleCursor down (frame before the cache) or up (after it) to the first entry
// covering the frame, which becomes the cache, the cursor and the five lines. False with empty
// lines when none covers it; cursor and cache then stay.
bool FindSubtitle(TfcVideoOption& options, std::uint32_t& start, std::uint32_t& stop,
                  QStringList& lines, double fps, double frame);

// Position of name in SubtitleCaptions, ignoring case; -1 when absent ("OFF" switches off).
int SubtitleIndexOf(const TfcVideoOption& options, const QString& name);

// Shows the file stream at index, or switches subtitles off for -1 and any index without a
// stream; then reports FShownSubtitle through OnSubtitleChange when it is set.
void SelectSubtitle(TfcVideoOption& options, TSubtitleState& state, int index,
                    const std::function<void(int)>& OnSubtitleChange = {});

// ---- Media descriptors and list files -------------------------------------------------------

// Turns an opened path into the part table: descriptor, list file or one plain part. False
// (and nothing changed) when path is not an existing file. A file named in a descriptor or
// list is looked for under its decoded name and then under the bytes the file held for it;
// a name found only as bytes that are not UTF-8 is stored as a "file://" URI.
bool PrepareMedia(TfcVideoOption& options, const QString& path);

// Reads the descriptor at path into the store; always true. Expects a store emptied by
// ClearMedium. At most 32 subtitle streams (one per row of the table), 3 parts and 100
// chapters are taken; further ones are ignored.
bool ReadMovieDescriptor(TfcVideoOption& options, const QString& path);
// The same from the descriptor's bytes; path only anchors the relative file names.
bool ReadMovieDescriptorData(TfcVideoOption& options, const QString& path, const QByteArray& bytes);

// Reads the list file at path: every non-blank line is the next part, named after its ID3v2
// title when the file is playable MPEG audio with one; always true. At most 100 parts.
bool ReadPlaylistFile(TfcVideoOption& options, const QString& path);
bool ReadPlaylistData(TfcVideoOption& options, const QString& path, const QByteArray& bytes);
// Whether path names a list file by its extension (M3U, LST, or the playlist window's TPL, any
// letter case). Such files are read by ReadPlaylistFile.
bool IsListFileName(const QString& path);

// Whether the file a part path names exists; part paths are file paths or, for names that are
// not UTF-8, "file://" URIs (see PrepareMedia).
bool PartFileExists(const QString& partPath);

// What an opened path or a part path names, told from the file's status without opening it:
// a pipe opened for reading waits for its writer, and the playback graph opens its file on the
// GUI thread, so only a File may reach the graph. A name of another scheme than "file://"
// ("http://", "dvd://") is no local name: the graph itself reaches it, and it counts as a File.
enum class TMediaPathKind {
    File,
    Missing,
    Folder,
    Special, // a pipe, socket or device
};
TMediaPathKind MediaPathKindOf(const QString& path);

// Looks in CdRoots[part] (part 1..3) for the first "*.mvd", else "*.ini", "*.m3u", "*.lst".
// A root on an optical drive counts only while a disc is in the drive. path is emptied first.
bool FindDescriptorOnDisc(const TfcVideoOption& options, int part, QString& path);

enum class TDriveDisc {
    NotOptical, // not a CD/DVD drive (or its device cannot be asked)
    Disc,
    NoDisc, // an optical drive that reports no disc ready
};
// Asks the block device whether it is an optical drive with a disc in it.
TDriveDisc DriveDiscStatus(const QString& device);
