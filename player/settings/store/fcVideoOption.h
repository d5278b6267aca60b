#pragma once
// The option store: every setting and the per-medium tables of the player, one object for
// the process. The options dialog creates and owns it; everything else reaches it through
// `fcVideoOption` and reads and writes its fields directly, on the GUI thread only.
#include "ColorRef.h"
#include "FontValue.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <memory>

// One timed subtitle entry. An empty entry has Kind 0, both moments 0 and five empty lines.
struct TSubtitle {
    std::uint8_t Kind = 0; // 0: ShowFrom/ShowUntil in milliseconds; 1: frame numbers
    std::uint32_t ShowFrom = 0;
    std::uint32_t ShowUntil = 0;  // inclusive
    std::array<QString, 5> Lines; // top to bottom
};

struct TChapter {
    std::int32_t ChapterNumber = 0; // -1 marks an empty entry once a medium was prepared
    std::int32_t ChapterFrame = 0;  // frame of the whole movie where the chapter starts
    QString ChapterName;
};

struct TMedia {
    std::int32_t PartNumber = 0; // -1 marks an empty entry once a medium was prepared
    std::int32_t PartFrames = 0; // 0 when not given
    QString PartPath;
    QString PartName;
};

constexpr int SubtitleStreamCount = 32;  // rows 0..31
constexpr int SubtitleEntryCount = 2001; // entries 1..2000 are used; entry 0 stays empty
constexpr int MaxTableEntries = 100;     // Chapters and Parts use 1..100; entry 0 unused
constexpr int CdRootCount = 3;           // CdRoots uses 1..3; entry 0 unused
// TextCodePage when no code page is forced: each file's is detected.
inline const QString AutomaticCodePage = QStringLiteral("Automatic");

using TSubtitleRow = std::array<TSubtitle, SubtitleEntryCount>;
using TSubtitleTable = std::array<TSubtitleRow, SubtitleStreamCount>;

// Volume step of a first run, when no volume is stored: -10.24 dB, the step nearest -10 dB.
// Step 0 is silence (-100 dB), which made a first start sound broken.
constexpr int FirstRunVolumeStep = 3;

// The on-screen menu's look before the user stores one.
constexpr TColor DefaultMenuBackColor = 2708564; // red 84, green 84, blue 41
constexpr TColor DefaultMenuColor = 65280;       // green
constexpr const char* DefaultMenuFontName = "Arial CE";

class TfcVideoOption {
public:
    TfcVideoOption(); // sets the defaults and fills the resolution lists
    ~TfcVideoOption();
    TfcVideoOption(const TfcVideoOption&) = delete;
    TfcVideoOption& operator=(const TfcVideoOption&) = delete;

    int PartCount = 0;        // 0 = nothing loaded
    unsigned CurrentPart = 0; // 1-based
    int TotalFrames = 0;      // 0 when the parts carry no frame counts
    bool OverrideGraphFile = false;
    int VolumeStep = FirstRunVolumeStep; // 0..14
    bool Muted = false;
    QString AspectRatioText;
    bool IsDescriptor = false;
    QString MovieTitle;
    int StartPart = 0;
    TFontValue SubtitleFont;
    int SubtitleCursor = 0;
    bool BackTransparent = true;
    TColor BackColor = clBlack;
    QStringList SubtitleCaptions; // first three characters are the language code
    QStringList SubtitleFiles;    // parallel to SubtitleCaptions
    QString CurrentSubtitle = QStringLiteral("OFF");
    int SubtitleIndex = 0;
    bool RememberSubtitle = true;
    QString RememberedSubtitle = QStringLiteral("OFF");
    // Code page of subtitle, descriptor and list files that are not UTF-8 and carry no
    // byte-order mark: AutomaticCodePage, or a name such as "windows-1250" forced by the user.
    QString TextCodePage = AutomaticCodePage;
    QStringList ResolutionNames;
    QStringList ResolutionValues; // "w,h,bits,refresh," parallel to ResolutionNames
    QString FullScreenMode = QStringLiteral("(None)"); // a ResolutionValues entry
    bool TvOut = false;
    TColor MenuBackColor = DefaultMenuBackColor;
    TColor MenuColor = DefaultMenuColor;
    TColor MenuSelectedColor = DefaultMenuColor;
    QString MenuFontName = QString::fromLatin1(DefaultMenuFontName);
    bool AutoHideVideo = false;
    bool AutoHideCursor = false;
    bool AutoHideMenu = false;
    int Zoom = 0; // 0..100
    int ChapterCount = 0;
    bool LoadAtStartup = false;
    bool StartMinimized = false;
    bool PreventRemoteExit = false;
    // Allocated once with the store (about 3.5 MB); never null while the store exists.
    const std::unique_ptr<TSubtitleTable> Subtitles;
    std::array<TChapter, MaxTableEntries + 1> Chapters;
    std::array<TMedia, MaxTableEntries + 1> Parts;
    std::array<QString, CdRootCount + 1> CdRoots;

    // Part number holding the frame (numbered over the whole movie): the first part whose
    // running frame sum exceeds it, PartCount + 1 beyond all parts, 0 when PartCount is 0.
    int GetMediaFromFrame(std::int64_t frame) const;

    // Empties what belongs to one medium before the next one is read: parts, chapters and
    // subtitle rows become empty entries (number -1), the caption and file lists are
    // emptied, IsDescriptor false, StartPart 1, MovieTitle and AspectRatioText empty (a
    // descriptor's aspect must not reach the next medium), PartCount, CurrentPart and
    // ChapterCount 0. Settings are untouched.
    void ClearMedium();
};

// The program's one reference; set while the options dialog holds a store, else null.
extern TfcVideoOption* fcVideoOption;
