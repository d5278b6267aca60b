#pragma once
// Display modes through XRandR and injected key combinations through XTest.
// Every call reports failure where no X server offers the extension.
#include <optional>
#include <vector>

namespace platform {

struct DisplayMode {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    int refreshHz = 0;
    bool operator==(const DisplayMode&) const = default;
};

std::vector<DisplayMode> enumerateDisplayModes(); // primary output; empty without X/RandR
std::optional<DisplayMode> currentDisplayMode();
bool switchDisplayMode(const DisplayMode& mode); // exact match of all four values

enum KeyModifier : unsigned { ModCtrl = 1, ModShift = 2, ModAlt = 4 };
// Windows virtual-key code of the key; modifiers pressed in the order Ctrl, Shift, Alt and
// released in reverse. False when XTest is not available.
bool sendKeyCombo(int virtualKey, unsigned modifiers, bool extended);

} // namespace platform
