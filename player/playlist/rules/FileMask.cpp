/*
 * Turns the ticks of the type boxes into a ";"-joined wildcard mask, and tests file names against
 * such a mask. typeBoxes gives each box's patterns, and globalPatternOrder fixes the one order in
 * which any mask lists them. maskOf collects the ticked boxes' patterns and then emits them in
 * that order, so the order of clicks never changes the result. MaskState holds the ticks, the "All
 * files" flag and the current mask: clickType and updateFileMask recompute the mask, clickAllFiles
 * puts in the full list, and selectAll and clearAll touch only the ticks.
 */
#include "FileMask.h"

#include <QRegularExpression>

namespace playlist {

const std::array<TypeBox, TypeBoxCount>& typeBoxes() {
    // Built once, on the first call. Entry i is the box that ticked[i] stands for, so the order
    // must match the tab. Each pattern must be spelled with exactly the letter case used in
    // globalPatternOrder, because maskOf matches the two lists case-sensitively and silently drops
    // a pattern spelled differently.
    static const std::array<TypeBox, TypeBoxCount> boxes{{
        {.name = "btnDolbyAudioFiles",
         .caption = "Dolby AC3 audio files (*.ac3)",
         .patterns = {"*.ac3"}},
        {.name = "btnDTSAudioFiles", .caption = "DTS audio files (*.DTS)", .patterns = {"*.DTS"}},
        {.name = "btnDVDVideoObjectFiles",
         .caption = "DVD Video Object files (*.VOB)",
         .patterns = {"*.VOB"}},
        {.name = "btnMSWaveFormAudio",
         .caption = "Microsoft Waveform audio (*.WAV)",
         .patterns = {"*.wav"}},
        {.name = "MDIAudioFiles",
         .caption = "Audio files (*.mpa;*.au;*.aif;*.aiff;*.snd;*.qt;*.mov;*.midi;*.MID,*.RMI)",
         .patterns = {"*.mpa", "*.au", "*.aif", "*.aiff", "*.snd", "*.qt", "*.mov", "*.mid",
                      "*.midi", "*.rmi"}},
        {.name = "btnMPEGVideoFiles1",
         .caption = "MPEG Video files (*MPG,*.MPEG)",
         .patterns = {"*.mpg", "*.mpeg"}},
        {.name = "btnMPEGAudioFiles",
         .caption = "MPEG-1 Audio Layer-2 files (*.MP2)",
         .patterns = {"*.mp2"}},
        {.name = "btnMPEGAudioLayerFiles",
         .caption = "MPEG-1 Audio Layer-3 files (*MP3,M3U)",
         .patterns = {"*.mp3", "*.M3U"}},
        {.name = "btnMPEGVideoFiles2",
         .caption = "MPEG-1 Video files (*.M1V)",
         .patterns = {"*.m1v"}},
        {.name = "btnMPEGVideoFiles3",
         .caption = "MPEG-2 Video files (*M2V)",
         .patterns = {"*.M2V"}},
        {.name = "btnVideoForWindows",
         .caption = "Video for Windows files (*.AVI)",
         .patterns = {"*.avi"}},
        {.name = "btnVideoRec", .caption = "Video Recordeble files (*.VRO)", .patterns = {"*.VRO"}},
        {.name = "btnVideoCD", .caption = "VideoCD files (*.DAT) ", .patterns = {"*.DAT"}},
        {.name = "btnWindowsMediaFiles",
         .caption = "Windows Media files (*.ASF,*.WM,*.WMA,*.WMV)",
         .patterns = {"*.asf", "*.wma", "*.wmv", "*.WM"}},
    }};
    return boxes;
}

const QStringList& globalPatternOrder() {
    static const QStringList order =
        QStringLiteral("*.wav;*.mpa;*.mp2;*.mp3;*.au;*.aif;*.aiff;*.snd;*.avi;"
                       "*.qt;*.mov;*.mpg;*.mpeg;*.m1v;*.asf;*.wma;*.wmv;*.mid;"
                       "*.midi;*.rmi;*.ac3;*.DTS;*.VOB;*.M3U;*.M2V;*.DAT;*.VRO;*.WM")
            .split(u';');
    return order;
}

QString maskOf(const std::array<bool, TypeBoxCount>& ticked) {
    QStringList wanted;
    for (int i = 0; i < TypeBoxCount; ++i) {
        if (ticked[i])
            wanted += typeBoxes()[i].patterns;
    }
    // No box ticked gives "*.mp3" rather than an empty mask.
    if (wanted.isEmpty())
        return startMask();
    QStringList mask;
    // Walking the global list rather than the ticked list sets the order and lists each pattern at
    // most once. Example: Wm and Ac3 ticked collect "*.ac3;*.asf;*.wma;*.wmv;*.WM", which comes
    // out as "*.asf;*.wma;*.wmv;*.ac3;*.WM".
    for (const QString& pattern : globalPatternOrder()) {
        if (wanted.contains(pattern))
            mask << pattern;
    }
    return mask.join(u';');
}

QString allFilesMask() {
    return globalPatternOrder().join(u';');
}

bool matchesMask(const QString& mask, const QString& fileName) {
    // Empty parts such as ";;" or a trailing ";" are skipped, and blanks around a pattern are
    // trimmed. An empty mask matches nothing. A wildcard must match the whole name, so "*.mp3"
    // rejects "song.mp3.txt" and "*.WM" rejects "a.wmv".
    for (const QString& pattern : mask.split(u';', Qt::SkipEmptyParts)) {
        if (QRegularExpression::fromWildcard(pattern.trimmed(), Qt::CaseInsensitive)
                .match(fileName)
                .hasMatch())
            return true;
    }
    return false;
}

void MaskState::clickType(int box) {
    // Out-of-range box numbers, and clicks while "All files" has disabled the boxes, change
    // neither the ticks nor the mask.
    if (box < 0 || box >= TypeBoxCount || !typeBoxesEnabled)
        return;
    ticked[box] = !ticked[box];
    updateFileMask();
}

void MaskState::clickAllFiles() {
    allFiles = !allFiles;
    typeBoxesEnabled = !allFiles;
    // Turning "All files" off leaves the full list as the mask and the ticks as they were; the
    // mask follows the ticks again only at the next type click.
    if (allFiles)
        mask = allFilesMask();
}

void MaskState::selectAll() {
    // The mask is left as it was. Example: after selectAll, one click on the VRO box unticks it
    // and gives every pattern but "*.VRO".
    ticked.fill(true);
}

void MaskState::clearAll() {
    ticked.fill(false);
}

void MaskState::updateFileMask() {
    // Any click on a type box also unticks "All files" (the type boxes were enabled, so it was
    // unticked already unless set from code).
    allFiles = false;
    typeBoxesEnabled = true;
    mask = maskOf(ticked);
}

} // namespace playlist
