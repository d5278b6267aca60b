// The file mask of the "File Types" tab: which boxes give which patterns, in which order, and
// how "All files", Select All and Clear All act on it.
#include "FileMask.h"

#include <functional>
#include <gtest/gtest.h>
#include <ostream>

using playlist::MaskState;

namespace {

// Values are indexes into typeBoxes(), so this order must match the order of the boxes there.
enum Box {
    Ac3 = 0,
    Dts,
    Vob,
    Wav,
    Audio,
    Mpeg,
    Mp2,
    Mp3,
    M1v,
    M2v,
    Avi,
    Vro,
    VideoCd,
    Wm,
};

// One scenario: the clicks done on a fresh state, the mask expected after them, and whether the
// type boxes are left enabled.
struct MaskCase {
    const char* name;
    std::function<void(MaskState&)> clicks;
    QString mask;
    bool typeBoxesEnabled = true;
};

// Lets gtest show the scenario's name instead of raw bytes when a check fails.
void PrintTo(const MaskCase& c, std::ostream* os) {
    *os << c.name;
}

class MaskRules : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MaskRules, ClicksGiveTheMask) {
    MaskState state;
    // With nothing ticked this gives the start mask "*.mp3", the state each scenario begins from.
    state.updateFileMask(); // window creation
    GetParam().clicks(state);
    EXPECT_EQ(state.mask, GetParam().mask);
    EXPECT_EQ(state.typeBoxesEnabled, GetParam().typeBoxesEnabled);
}

// Written out in full rather than taken from allFilesMask, so any change to the global order shows
// up as a failure.
const QString AllPatterns =
    "*.wav;*.mpa;*.mp2;*.mp3;*.au;*.aif;*.aiff;*.snd;*.avi;*.qt;*.mov;*.mpg;*.mpeg;*.m1v;*.asf;"
    "*.wma;*.wmv;*.mid;*.midi;*.rmi;*.ac3;*.DTS;*.VOB;*.M3U;*.M2V;*.DAT;*.VRO;*.WM";

INSTANTIATE_TEST_SUITE_P(
    Clicks, MaskRules,
    ::testing::Values(
        MaskCase{.name = "fresh window", .clicks = [](MaskState&) {}, .mask = "*.mp3"},
        MaskCase{
            .name = "VOB alone", .clicks = [](MaskState& s) { s.clickType(Vob); }, .mask = "*.VOB"},
        MaskCase{.name = "AVI then WAV keep the global order",
                 .clicks =
                     [](MaskState& s) {
                         // Clicked AVI first, yet "*.wav" comes first, because the global order
                         // puts it there.
                         s.clickType(Avi);
                         s.clickType(Wav);
                     },
                 .mask = "*.wav;*.avi"},
        MaskCase{.name = "VideoCD then MP2",
                 .clicks =
                     [](MaskState& s) {
                         // "*.DAT" belongs near the end of the global order, so it follows
                         // "*.mp2".
                         s.clickType(VideoCd);
                         s.clickType(Mp2);
                     },
                 .mask = "*.mp2;*.DAT"},
        MaskCase{.name = "AC-3, WAV and the audio family",
                 .clicks =
                     [](MaskState& s) {
                         // The audio family's ten patterns are spread across the global order,
                         // ahead of "*.ac3".
                         s.clickType(Ac3);
                         s.clickType(Wav);
                         s.clickType(Audio);
                     },
                 .mask = "*.wav;*.mpa;*.au;*.aif;*.aiff;*.snd;*.qt;*.mov;*.mid;*.midi;*.rmi;*.ac3"},
        MaskCase{.name = "MP3 family brings its list files",
                 .clicks = [](MaskState& s) { s.clickType(Mp3); },
                 .mask = "*.mp3;*.M3U"},
        MaskCase{.name = "first and last box",
                 .clicks =
                     [](MaskState& s) {
                         // "*.WM" stands last in the global order, so it ends up apart from the
                         // rest of its family and after "*.ac3".
                         s.clickType(Wm);
                         s.clickType(Ac3);
                     },
                 .mask = "*.asf;*.wma;*.wmv;*.ac3;*.WM"},
        MaskCase{.name = "last ticked box unticked",
                 .clicks =
                     [](MaskState& s) {
                         // Four toggles leave no box ticked, so the mask falls back to "*.mp3".
                         s.clickType(Dts);
                         s.clickType(M2v);
                         s.clickType(Dts);
                         s.clickType(M2v);
                     },
                 .mask = "*.mp3"},
        MaskCase{.name = "All files on",
                 .clicks = [](MaskState& s) { s.clickAllFiles(); },
                 .mask = AllPatterns,
                 .typeBoxesEnabled = false},
        MaskCase{.name = "All files on, type clicks refused",
                 .clicks =
                     [](MaskState& s) {
                         // The second click is ignored while the boxes are disabled.
                         s.clickAllFiles();
                         s.clickType(Vob);
                     },
                 .mask = AllPatterns,
                 .typeBoxesEnabled = false},
        MaskCase{.name = "All files on then off keeps the full list",
                 .clicks =
                     [](MaskState& s) {
                         // Turning "All files" off again restores the boxes but not a computed
                         // mask.
                         s.clickAllFiles();
                         s.clickAllFiles();
                     },
                 .mask = AllPatterns},
        MaskCase{.name = "All files off, next type click computes",
                 .clicks =
                     [](MaskState& s) {
                         // Both toggles leave the ticks all false, so the single M1V tick stands
                         // alone.
                         s.clickAllFiles();
                         s.clickAllFiles();
                         s.clickType(M1v);
                     },
                 .mask = "*.m1v"},
        MaskCase{.name = "Select All alone changes nothing",
                 .clicks = [](MaskState& s) { s.selectAll(); },
                 .mask = "*.mp3"},
        MaskCase{.name = "Select All then one click",
                 .clicks =
                     [](MaskState& s) {
                         // selectAll alone keeps "*.mp3"; the click both unticks VRO and
                         // recomputes the mask.
                         s.selectAll();
                         s.clickType(Vro); // unticks VRO
                     },
                 .mask = QString(AllPatterns).remove(";*.VRO")},
        MaskCase{.name = "Clear All then one click",
                 .clicks =
                     [](MaskState& s) {
                         // After clearAll the mask still shows AVI and MPEG; clicking MPEG ticks
                         // it again, now as the only box.
                         s.clickType(Avi);
                         s.clickType(Mpeg);
                         s.clearAll();
                         s.clickType(Mpeg);
                     },
                 .mask = "*.mpg;*.mpeg"}),
    [](const ::testing::TestParamInfo<MaskCase>& info) {
        // gtest test names allow only letters, digits and underscores, so every other character of
        // the scenario name becomes "_".
        std::string name;
        for (const char* c = info.param.name; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

// Every box ticked must reproduce the global order exactly, which proves each pattern appears in
// some box with the same letter case.
TEST(MaskRules, EveryFamilyTickedIsTheGlobalOrder) {
    std::array<bool, playlist::TypeBoxCount> all{};
    all.fill(true);
    EXPECT_EQ(playlist::maskOf(all), AllPatterns);
    EXPECT_EQ(playlist::allFilesMask(), AllPatterns);
}

TEST(MaskMatching, PatternsMatchWithoutRegardToCase) {
    struct Case {
        const char* mask;
        const char* file;
        bool matches;
    };
    // Besides case, these pin whole-name matching: "a.wmv" fails "*.WM", and "mp3" without a dot
    // fails "*.mp3".
    const Case cases[] = {
        {"*.VOB", "vts_01_1.vob", true},   {"*.VOB", "VTS_01_1.VOB", true},
        {"*.mp3", "Song.MP3", true},       {"*.mp3", "song.mp3.txt", false},
        {"*.wav;*.avi", "clip.AVI", true}, {"*.wav;*.avi", "clip.mkv", false},
        {"*.DTS", "a.dts", true},          {"*.M3U", "list.m3u", true},
        {"*.WM", "a.wmv", false},          {"*.mp3", "mp3", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(playlist::matchesMask(c.mask, c.file), c.matches) << c.mask << " " << c.file;
}

} // namespace
