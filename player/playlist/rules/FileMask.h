#pragma once
// The browser's file mask: which media families are ticked on the "File Types" tab, and the
// wildcard list the file list filters by.
#include <QString>
#include <QStringList>
#include <array>

namespace playlist {

// One check box of a media family, in the fixed order the boxes stand on the tab.
struct TypeBox {
    const char* name;    // the control's name
    const char* caption; // shown beside the box
    QStringList patterns;
};

constexpr int TypeBoxCount = 14;
const std::array<TypeBox, TypeBoxCount>& typeBoxes();

// Every family's patterns in the one order a mask lists them. The letter case is the designed
// one; matching ignores it.
const QStringList& globalPatternOrder();

// The mask of a window with no family ticked.
inline QString startMask() {
    return QStringLiteral("*.mp3");
}

// Ticked type boxes -> mask: the ticked patterns in the global order joined by ";", or the
// start mask when none is ticked.
QString maskOf(const std::array<bool, TypeBoxCount>& ticked);
QString allFilesMask(); // every family

// Whether a file name matches one of the mask's ";"-separated wildcard patterns, without
// regard to letter case: names written on Linux or copied from discs ("vts_01_1.vob") carry
// either case.
bool matchesMask(const QString& mask, const QString& fileName);

// The boxes of the tab and the mask they produce, with the rules of the designed window: a
// click on a type box recomputes the mask; "All files" sets the full list and disables the type
// boxes; Select All / Clear All change the ticks only, the mask following at the next click.
class MaskState {
public:
    std::array<bool, TypeBoxCount> ticked{};
    bool allFiles = false;
    bool typeBoxesEnabled = true;
    QString mask = startMask();

    void clickType(int box); // toggles the box, then updates the mask
    void clickAllFiles();    // toggles "All files"
    void selectAll();
    void clearAll();
    void updateFileMask();
};

} // namespace playlist
