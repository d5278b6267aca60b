/*
 * Switches the display to a full-screen mode and back again. ChangeDisplay first records the
 * current mode in the four Saved* globals. It then reads the wanted mode from a
 * "width,height,bits,refresh," string and switches only when the size or depth differs and all
 * four values are positive. RestoreDisplay switches back when the current mode differs from the
 * saved one, so it depends on ChangeDisplay having run first. While the saved values are still
 * zero it switches nothing. Both functions can also send a Ctrl+Alt hot key for TV-out.
 */
#include "fcUtil.h"

#include <QStringList>
#include <platform/Display.h>

// Zero until ChangeDisplay records the mode; RestoreDisplay treats a zero width, height or depth
// as "nothing saved".
int SavedDisplayWidth = 0;
int SavedDisplayHeight = 0;
int SavedDisplayBits = 0;
int SavedDisplayRefresh = 0;

namespace {

// Windows virtual-key codes of the TV-out hot keys Ctrl+Alt+T (on) and Ctrl+Alt+N (off).
constexpr int kVkTvOn = 'T';
constexpr int kVkTvOff = 'N';

} // namespace

// Switches only to a mode the platform lists and that equals the wanted one in all four fields.
// Each equal entry is tried in turn until one switch succeeds.
bool SetDisplayMode(int width, int height, int bits, int refresh) {
    const platform::DisplayMode wanted{width, height, bits, refresh};
    for (const platform::DisplayMode& mode : platform::enumerateDisplayModes()) {
        if (mode == wanted && platform::switchDisplayMode(mode))
            return true;
    }
    return false;
}

// When the platform reports no current mode, the fields of a default DisplayMode are written. A
// null pointer skips that field, as RestoreDisplay does for refresh.
void GetDisplayMode(int* width, int* height, int* bits, int* refresh) {
    const platform::DisplayMode mode =
        platform::currentDisplayMode().value_or(platform::DisplayMode{});
    if (width)
        *width = mode.width;
    if (height)
        *height = mode.height;
    if (bits)
        *bits = mode.bitsPerPixel;
    if (refresh)
        *refresh = mode.refreshHz;
}

// Example: "1024,768,32,60," gives 1024, 768, 32 and 60, but "1024,768,32,60" leaves refresh at 0.
// A piece that is not a number gives -1, so ChangeDisplay's positive check rejects the whole mode.
void ParseDisplayMode(const QString& text, int& width, int& height, int& bits, int& refresh) {
    int* const values[] = {&width, &height, &bits, &refresh};
    for (int* value : values)
        *value = 0;
    // Only pieces closed by a comma count, so the last piece after the final comma is ignored.
    const QStringList pieces = text.split(QLatin1Char(','));
    for (qsizetype i = 0; i < 4 && i + 1 < pieces.size(); ++i) {
        bool ok = false;
        const int number = pieces.at(i).toInt(&ok);
        *values[i] = ok ? number : -1;
    }
}

void ChangeDisplay(const QString& fullScreenMode, bool tvOut) {
    GetDisplayMode(&SavedDisplayWidth, &SavedDisplayHeight, &SavedDisplayBits,
                   &SavedDisplayRefresh);
    int width = 0;
    int height = 0;
    int bits = 0;
    int refresh = 0;
    ParseDisplayMode(fullScreenMode, width, height, bits, refresh);
    // Refresh is not compared, so a wanted mode that differs only in refresh rate causes no
    // switch.
    const bool differs =
        width != SavedDisplayWidth || height != SavedDisplayHeight || bits != SavedDisplayBits;
    if (differs && width > 0 && height > 0 && bits > 0 && refresh > 0) {
        if (!SetDisplayMode(width, height, bits, refresh))
            WriteLog(QStringLiteral("frmMain::ChangeDisplay (FullRes error)"));
    }
    if (tvOut)
        SendKeyCombo(kVkTvOn, platform::ModCtrl | platform::ModAlt, false);
}

void RestoreDisplay(bool tvOut) {
    int width = 0;
    int height = 0;
    int bits = 0;
    GetDisplayMode(&width, &height, &bits, nullptr);
    const bool differs =
        width != SavedDisplayWidth || height != SavedDisplayHeight || bits != SavedDisplayBits;
    if (differs && SavedDisplayWidth > 0 && SavedDisplayHeight > 0 && SavedDisplayBits > 0) {
        if (!SetDisplayMode(SavedDisplayWidth, SavedDisplayHeight, SavedDisplayBits,
                            SavedDisplayRefresh))
            WriteLog(QStringLiteral("frmMain::RestoreDisplay (DefaultRes error)"));
    }
    if (tvOut)
        SendKeyCombo(kVkTvOff, platform::ModCtrl | platform::ModAlt, false);
}

bool SendKeyCombo(int virtualKey, unsigned shiftSet, bool extended) {
    return platform::sendKeyCombo(virtualKey, shiftSet, extended);
}
