#pragma once
// Where the built-in main-panel pictures draw their display, wells and button sockets, in
// pixels of the picture. The main window puts its controls on these places, so the two stay in
// step through this one table.
#include <QRect>
#include <QSize>

namespace ui::skin {

// `count` equal cells, each `step` apart (horizontal or vertical).
struct CellRow {
    int x, y, width, height;
    int dx, dy;
    int count;
    constexpr QRect cell(int i) const { return QRect(x + i * dx, y + i * dy, width, height); }
};

inline constexpr QSize CompactSize{600, 178};
inline constexpr QSize ExpandedSize{600, 222};

inline constexpr QRect Display{14, 32, 348, 80};
inline constexpr QRect SeekWell{14, 116, 348, 18};
inline constexpr QRect SeekBar{38, 121, 300, 8};
inline constexpr QRect VolumeWell{376, 32, 22, 80};
inline constexpr QRect VolumeBar{381, 37, 12, 70};

inline constexpr CellRow UtilityButtons{436, 8, 24, 17, 28, 0, 3};
inline constexpr CellRow WindowButtons{534, 8, 24, 17, 28, 0, 2};
inline constexpr CellRow TransportRow{14, 140, 40, 28, 44, 0, 8};
inline constexpr CellRow VolumeButtons{404, 32, 24, 17, 0, 21, 4};
inline constexpr CellRow FunctionGrid[3] = {
    {438, 32, 28, 22, 30, 0, 5},
    {438, 61, 28, 22, 30, 0, 5},
    {438, 90, 28, 22, 30, 0, 5},
};
inline constexpr QRect Grille{380, 144, 160, 20};
inline constexpr QRect ExpandButton{552, 144, 34, 20};

// Below CompactSize, in the expanded picture only.
inline constexpr QRect ExtensionPlate{14, 184, 572, 32};
inline constexpr CellRow SpeedRow{20, 188, 30, 24, 33, 0, 7};
inline constexpr CellRow Keypad{258, 188, 19, 24, 21, 0, 12};
inline constexpr QRect ExtraButton{516, 188, 24, 24};
inline constexpr QRect CollapseButton{552, 190, 34, 20};

} // namespace ui::skin
