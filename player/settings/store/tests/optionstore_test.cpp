/*
 * Unit tests of the settings store layer. They cover the option store's frame-to-part lookup, its
 * defaults and ClearMedium, the value scrambler and the colour and font text rules. The
 * FormStorage tests bind a FakeWindow's fields through callbacks and drive restore and save
 * against a real INI file in a temporary config folder. They then read the file back with
 * platform::IniFile to check key order and stored texts.
 */
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "settings/store/ColorRef.h"
#include "settings/store/FontValue.h"
#include "settings/store/FormStorage.h"
#include "settings/store/ValueScrambler.h"
#include "settings/store/fcVideoOption.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// --- option store ----------------------------------------------------------------------

TEST(TfcVideoOption, GetMediaFromFrameWalksTheParts) {
    TfcVideoOption store;
    store.PartCount = 2;
    store.Parts[1].PartFrames = 100;
    store.Parts[2].PartFrames = 200;
    struct Case {
        std::int64_t frame;
        int part;
    };
    // Frames 0..99 fall in part 1 (running sum 100) and 100..299 in part 2 (sum 300). 300 and
    // anything above give PartCount + 1 = 3.
    for (const Case c : {Case{0, 1}, {99, 1}, {100, 2}, {299, 2}, {300, 3}, {100000, 3}})
        EXPECT_EQ(store.GetMediaFromFrame(c.frame), c.part) << "frame " << c.frame;

    // With no parts the early return gives 0 before any sum is taken.
    store.PartCount = 0;
    EXPECT_EQ(store.GetMediaFromFrame(0), 0);
}

TEST(TfcVideoOption, CreationDefaultsAndResolutionLists) {
    TfcVideoOption store;
    // 2708564 is 0x295454: red 84 in the low byte, then green 84, then blue 41, which
    // colorFromColorRef turns back into QColor(84, 84, 41).
    EXPECT_EQ(store.MenuBackColor, 2708564);
    EXPECT_EQ(colorFromColorRef(store.MenuBackColor), QColor(84, 84, 41));
    EXPECT_EQ(store.FullScreenMode, "(None)");
    EXPECT_EQ(store.SubtitleFont.Name, "Arial");
    EXPECT_EQ(store.SubtitleFont.Size, 16);
    EXPECT_EQ(store.SubtitleFont.Color, clWhite);
    // The table is made in the constructor's initialiser, so a fresh store must already hold it.
    ASSERT_NE(store.Subtitles, nullptr);
    ASSERT_FALSE(store.ResolutionNames.isEmpty());
    EXPECT_EQ(store.ResolutionNames.first(), "(None)");
    EXPECT_EQ(store.ResolutionValues.first(), "0,0,0,0,");
    ASSERT_EQ(store.ResolutionNames.size(), store.ResolutionValues.size());
    // Whatever the display offers, each further row pairs a name with its value text.
    const QRegularExpression name(R"(^(\d+)x(\d+) - \((\d+) bit\) (\d+) Mhz$)");
    // Row 0, the "(None)" row, is checked above, so the loop starts at 1.
    for (qsizetype i = 1; i < store.ResolutionNames.size(); ++i) {
        const auto m = name.match(store.ResolutionNames[i]);
        ASSERT_TRUE(m.hasMatch()) << store.ResolutionNames[i].toStdString();
        // The constructor skips modes under 16 bits per pixel.
        EXPECT_GE(m.captured(3).toInt(), 16);
        EXPECT_EQ(store.ResolutionValues[i],
                  QStringLiteral("%1,%2,%3,%4,")
                      .arg(m.captured(1), m.captured(2), m.captured(3), m.captured(4)));
    }
}

TEST(TfcVideoOption, ClearMediumEmptiesTheTablesButKeepsSettings) {
    TfcVideoOption store;
    store.PartCount = 2;
    // Filling the last index of each table shows that ClearMedium reaches it: Chapters[100] and
    // subtitle stream 31 entry 2000.
    store.Parts[2] = TMedia{2, 50, "/m/b.avi", "b"};
    store.Chapters[100] = TChapter{7, 10, "seven"};
    store.ChapterCount = 1;
    (*store.Subtitles)[31][2000].Lines[4] = "last";
    store.SubtitleCaptions << "ENG English";
    store.MovieTitle = "Title";
    store.IsDescriptor = true;
    // Zoom is a setting, not medium data, so it must come through ClearMedium at 40.
    store.Zoom = 40;

    store.ClearMedium();
    EXPECT_EQ(store.PartCount, 0);
    EXPECT_EQ(store.Parts[2].PartNumber, -1);
    EXPECT_TRUE(store.Parts[2].PartPath.isEmpty());
    EXPECT_EQ(store.Chapters[100].ChapterNumber, -1);
    EXPECT_EQ(store.ChapterCount, 0);
    EXPECT_TRUE((*store.Subtitles)[31][2000].Lines[4].isEmpty());
    EXPECT_TRUE(store.SubtitleCaptions.isEmpty());
    EXPECT_TRUE(store.MovieTitle.isEmpty());
    EXPECT_FALSE(store.IsDescriptor);
    EXPECT_EQ(store.StartPart, 1);
    EXPECT_EQ(store.Zoom, 40);
}

// --- scrambling --------------------------------------------------------------------------

TEST(ValueScrambler, KeyWordsHaveTheFileFormatLengths) {
    struct Case {
        const char* key;
        qsizetype length;
    };
    // Only the first four key words have lengths fixed by the file format, so svSkinKey is not in
    // the list.
    for (const Case c : {Case{svLastSubtitleKey, 12},
                         {svResSelectedKey, 11},
                         {svLastVolumeKey, 10},
                         {svLastMuteKey, 8}}) {
        const QString key = QString::fromLatin1(c.key);
        EXPECT_EQ(key.size(), c.length) << c.key;
        // Plain letters keep toLatin1 in the scrambler from changing any key byte.
        EXPECT_TRUE(QRegularExpression("^[A-Za-z]+$").match(key).hasMatch()) << c.key;
    }
}

TEST(ValueScrambler, RoundTripsAndWritesLowerCaseHexPairs) {
    // The empty text and the non-ASCII caption are the edge cases: 'ç' is two UTF-8 bytes and so
    // four hex digits.
    const QString texts[] = {"",
                             "0",
                             "14",
                             "True",
                             "False",
                             "ENG English subtitles",
                             "1920,1080,32,60,",
                             "Français (Canada)"};
    const char* keys[] = {svLastSubtitleKey, svResSelectedKey, svLastVolumeKey, svLastMuteKey};
    for (const char* key : keys) {
        for (const QString& text : texts) {
            const QString scrambled = ScrambleValue(text, key);
            // The length counts UTF-8 bytes, not characters, two hex digits per byte.
            EXPECT_EQ(scrambled.size(), 2 * text.toUtf8().size());
            EXPECT_TRUE(QRegularExpression("^[0-9a-f]*$").match(scrambled).hasMatch());
            EXPECT_EQ(UnscrambleValue(scrambled, key), text) << key;
        }
    }
}

TEST(ValueScrambler, KnownBytesOddLengthAndNonHexPairs) {
    // 'A' ^ 'B' = 0x03; the key repeats: 'AAA' with "BC" -> 03 02 03.
    EXPECT_EQ(ScrambleValue("AAA", "BC"), "030203");
    struct Case {
        const char* stored;
        const char* key;
        QString plain;
    };
    // In "zz02" the second pair uses the key's second byte: 0x02 ^ 'C' (0x43) is 'A' (0x41).
    const Case cases[] = {
        {"030203", "BC", "AAA"},
        {"0302030", "BC", "AAA"}, // the odd last character is ignored
        {"0", "BC", ""},
        {"zz02", "BC", QString(QChar(32 ^ 'B')) + 'A'}, // a non-hex pair counts as 32
        {"0G", "BC", QString(QChar(32 ^ 'B'))},
        {"0A", "BC", QString(QChar(0x0A ^ 'B'))}, // upper-case hex still reads
    };
    for (const Case& c : cases)
        EXPECT_EQ(UnscrambleValue(c.stored, c.key), c.plain) << c.stored;
}

// --- colours and fonts -------------------------------------------------------------------

TEST(ColorRef, ConvertsAndParses) {
    // Red sits in the low byte: green 255 alone is 255 * 256 = 65280, and 255 alone is pure red.
    EXPECT_EQ(colorToColorRef(QColor(84, 84, 41)), 2708564);
    EXPECT_EQ(colorToColorRef(QColor(0, 255, 0)), 65280);
    EXPECT_EQ(colorFromColorRef(255), QColor(255, 0, 0));
    struct Case {
        const char* text;
        TColor value;
    };
    // The cases show the parsing rules. Surrounding spaces are trimmed. A text above the signed
    // range reads as its 32-bit pattern: 2147483663 is 0x8000000F, the same bits as -2147483633. A
    // colour name, an empty text or trailing letters read as 0.
    for (const Case c : {Case{"65280", 65280},
                         {" 255 ", 255},
                         {"-2147483633", -2147483633},
                         {"2147483663", TColor(0x8000000F)},
                         {"clRed", 0},
                         {"", 0},
                         {"12abc", 0}})
        EXPECT_EQ(parseColorRef(c.text), c.value) << c.text;
}

TEST(TFontValue, PixelHeightAndStyleText) {
    // The two conversions agree at this pair: height 37 gives size 28, and size 28 gives height 37
    // back.
    EXPECT_EQ(TFontValue::sizeForPixelHeight(37), 28);
    TFontValue font;
    font.Size = 28;
    EXPECT_EQ(font.pixelHeight(), 37);

    font.Bold = font.StrikeOut = true;
    // Set styles are joined with commas and no brackets, bold before strike-out.
    EXPECT_EQ(font.styleText(), "fsBold,fsStrikeOut");
    TFontValue parsed;
    // Brackets and spaces are accepted and an unknown style name is skipped.
    parsed.setStyleText("[fsItalic, fsUnderline, fsBogus]");
    EXPECT_TRUE(parsed.Italic && parsed.Underline);
    EXPECT_FALSE(parsed.Bold || parsed.StrikeOut);
    // Parsing replaces every flag, so Italic and Underline from the earlier text are cleared.
    parsed.setStyleText(font.styleText());
    EXPECT_TRUE(parsed.Bold && parsed.StrikeOut && !parsed.Italic);
}

// --- form storage --------------------------------------------------------------------------

// A window's state as the form storage sees it: a few controls and a placement.
struct FakeWindow {
    QString text = "initial";
    int number = 7;
    TColor colour = 255;
    // Returned by getPlacement on save and replaced by setPlacement on restore.
    FormPlacement placement;
    // Counts setPlacement calls, which happen only when the file holds a placement key.
    int placementsApplied = 0;
    int restores = 0;
    int saves = 0;

    // Registers one property of each Kind in this order, which is also the order they reach the
    // file after the placement keys. The two named values use real key words, so tests can compare
    // the file with ScrambleValue.
    void attach(FormStorage& fs) {
        fs.addProperty(
            "edtText_Text", FormStorage::Kind::Text, [this] { return text; },
            [this](const QString& v) { text = v; });
        fs.addProperty(
            "speNumber_Value", FormStorage::Kind::Integer,
            [this] { return QString::number(number); },
            [this](const QString& v) { number = v.toInt(); });
        fs.addProperty(
            "cmbColour_Selected", FormStorage::Kind::Colour,
            [this] { return QString::number(colour); },
            [this](const QString& v) { colour = v.toInt(); });
        // The third argument is what value() returns until a restore finds a stored text.
        fs.addValue("svFirst", svLastSubtitleKey, "OFF");
        fs.addValue("svSecond", svLastMuteKey, "False");
        fs.getPlacement = [this] { return placement; };
        fs.setPlacement = [this](const FormPlacement& p) {
            placement = p;
            ++placementsApplied;
        };
        fs.afterRestore = [this] { ++restores; };
        fs.afterSave = [this] { ++saves; };
    }
};

class FormStorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // Points the XDG config location at this test's temporary folder.
        qputenv("XDG_CONFIG_HOME", m_dir.path().toUtf8());
        window.placement.showCmd = 1;
        // Width 529 and height 483 from 10,20 give the exclusive right 539 and bottom 503 that
        // NormPos stores as "10,20,539,503".
        window.placement.normalRect = QRect(10, 20, 529, 483);
        window.placement.screenSize = QSize(1920, 1080);
    }

    // Every storage here uses the "Options" section of the same file, so a later storage reads
    // what an earlier one saved.
    FormStorage makeStorage(FakeWindow& w) {
        FormStorage fs = FormStorage::forIniSection(platform::iniFilePath(), "Options");
        w.attach(fs);
        return fs;
    }

    // Opening write-only replaces the whole file, so only the given lines are in it.
    void writeIni(const QByteArray& content) {
        QFile f(platform::iniFilePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    QTemporaryDir m_dir;
    FakeWindow window;
};

TEST_F(FormStorageTest, SaveWritesKeysInFileOrder) {
    FormStorage fs = makeStorage(window);
    // The restore is needed first: before any restore, save() returns true and writes nothing.
    fs.restore();
    ASSERT_TRUE(fs.save()) << fs.lastError().toStdString();

    // Each plain placement key is followed by its twin named after screenSize. Then come Visible,
    // the properties in the order they were added and the named values.
    const QStringList expected = {"FormVersion",     "Flags",
                                  "ShowCmd",         "PixelsPerInch",
                                  "MinMaxPos",       "MinMaxPos(1920x1080)",
                                  "NormPos",         "NormPos(1920x1080)",
                                  "Visible",         "edtText_Text",
                                  "speNumber_Value", "cmbColour_Selected",
                                  "svFirst",         "svSecond"};
    const platform::IniFile ini(platform::iniFilePath());
    EXPECT_EQ(ini.keys("Options"), expected);
    EXPECT_EQ(ini.readString("Options", "FormVersion"), "0");
    EXPECT_EQ(ini.readString("Options", "NormPos"), "10,20,539,503");
    EXPECT_EQ(ini.readString("Options", "Visible"), "0");
    // The restore found no file, so the initial text "False" is what gets scrambled.
    EXPECT_EQ(ini.readString("Options", "svSecond"), ScrambleValue("False", svLastMuteKey));
    EXPECT_EQ(window.saves, 1);

    // Only a save with destroying true writes Visible as "1".
    ASSERT_TRUE(fs.save(true));
    EXPECT_EQ(platform::IniFile(platform::iniFilePath()).readString("Options", "Visible"), "1");
}

TEST_F(FormStorageTest, NothingIsWrittenBeforeTheFirstRestore) {
    FormStorage fs = makeStorage(window);
    EXPECT_TRUE(fs.save());
    EXPECT_FALSE(QFile::exists(platform::iniFilePath()));
    EXPECT_FALSE(fs.savedSinceRestore());
}

TEST_F(FormStorageTest, MissingFileKeepsEveryValue) {
    FormStorage fs = makeStorage(window);
    fs.restore();
    EXPECT_EQ(window.text, "initial");
    EXPECT_EQ(window.number, 7);
    EXPECT_EQ(window.colour, 255);
    EXPECT_EQ(window.placementsApplied, 0);
    EXPECT_EQ(fs.value("svFirst"), "OFF");
    EXPECT_EQ(fs.value("svSecond"), "False");
    EXPECT_EQ(window.restores, 1);
    EXPECT_TRUE(fs.restored());
}

TEST_F(FormStorageTest, ReadingRulesForStoredTexts) {
    struct Case {
        const char* line;
        QString text;
        int number;
        TColor colour;
    };
    // First case: text and integer are read trimmed. Second case: an empty text stays empty
    // instead of "initial", and text that is not a number gives 0 for both integer and colour.
    // Third case: a missing text key leaves "initial", "3.5" is not an integer and reads 0, and a
    // negative colour is kept.
    const Case cases[] = {
        {"edtText_Text=   SPACE   \nspeNumber_Value= 42 \ncmbColour_Selected=65280", "SPACE", 42,
         65280},
        {"edtText_Text=\nspeNumber_Value=forty\ncmbColour_Selected=green", "", 0, 0},
        {"speNumber_Value=3.5\ncmbColour_Selected=-2147483633", "initial", 0, -2147483633},
    };
    for (const Case& c : cases) {
        FakeWindow w;
        writeIni(QByteArray("[Options]\n") + c.line + "\n");
        FormStorage fs = makeStorage(w);
        fs.restore();
        EXPECT_EQ(w.text, c.text) << c.line;
        EXPECT_EQ(w.number, c.number) << c.line;
        EXPECT_EQ(w.colour, c.colour) << c.line;
    }
}

TEST_F(FormStorageTest, TextsSurviveWriteAndRead) {
    // Quotes, a text of spaces only, '=' and ';' and characters outside Latin-1 must all come
    // back, apart from the trimming.
    const QString texts[] = {R"("C:\Program Files\Media")", "'quoted'", "  ", "a=b;c", "Äöü €"};
    for (const QString& text : texts) {
        FakeWindow writer;
        writer.text = text;
        FormStorage out = makeStorage(writer);
        out.restore();
        writer.text = text; // restore of an earlier loop's file may have replaced it
        ASSERT_TRUE(out.save());

        FakeWindow reader;
        FormStorage in = makeStorage(reader);
        in.restore();
        // Reading trims, so "  " comes back empty.
        EXPECT_EQ(reader.text, text.trimmed()) << text.toStdString();
    }
}

TEST_F(FormStorageTest, StoredValuesRoundTripScrambled) {
    FormStorage out = makeStorage(window);
    out.restore();
    out.setValue("svFirst", "ENG English");
    out.setValue("svSecond", "True");
    ASSERT_TRUE(out.save());
    const platform::IniFile ini(platform::iniFilePath());
    // The file holds the scrambled form, not "ENG English".
    EXPECT_EQ(ini.readString("Options", "svFirst"),
              ScrambleValue("ENG English", svLastSubtitleKey));

    // A fresh window whose initial texts are "OFF" and "False" shows that the values come from the
    // file.
    FakeWindow other;
    FormStorage in = makeStorage(other);
    in.restore();
    EXPECT_EQ(in.value("svFirst"), "ENG English");
    EXPECT_EQ(in.value("svSecond"), "True");
}

TEST_F(FormStorageTest, ScreenSpecificPlacementWinsOverThePlainKey) {
    // NormPos keeps the right and bottom edges exclusive, so 5,6,405,306 becomes QRect(5, 6, 400,
    // 300). The 800x600 key belongs to another screen and is ignored.
    writeIni("[Options]\nNormPos=1,2,101,202\nNormPos(1920x1080)=5,6,405,306\n"
             "NormPos(800x600)=9,9,99,99\nShowCmd=3\n");
    FormStorage fs = makeStorage(window);
    fs.restore();
    // Several placement keys still lead to one setPlacement call.
    EXPECT_EQ(window.placementsApplied, 1);
    EXPECT_EQ(window.placement.normalRect, QRect(5, 6, 400, 300));
    EXPECT_EQ(window.placement.showCmd, 3);

    FakeWindow otherScreen;
    // There is no NormPos(1024x768) key, so the plain NormPos applies: 1,2,101,202 gives width 100
    // and height 200.
    otherScreen.placement.screenSize = QSize(1024, 768);
    FormStorage fallback = makeStorage(otherScreen);
    fallback.restore();
    EXPECT_EQ(otherScreen.placement.normalRect, QRect(1, 2, 100, 200));
}

TEST_F(FormStorageTest, SaveKeepsOtherSectionsAndRefusesAnUnreadableFile) {
    // The save must keep the [Other] section as it is.
    writeIni("[Other]\nkeep=me\n[Options]\nedtText_Text=old\n");
    FormStorage fs = makeStorage(window);
    fs.restore();
    window.text = "new";
    ASSERT_TRUE(fs.save());
    const platform::IniFile ini(platform::iniFilePath());
    EXPECT_EQ(ini.readString("Other", "keep"), "me");
    EXPECT_EQ(ini.readString("Options", "edtText_Text"), "new");

    // A settings path that cannot be read as a file is reported, never replaced.
    const QString blocked = m_dir.filePath("blocked.ini");
    // A folder at the file's path cannot be opened as a file, so save() fails and the folder
    // remains.
    ASSERT_TRUE(QDir().mkpath(blocked));
    FakeWindow w;
    FormStorage bad = FormStorage::forIniSection(blocked, "Options");
    w.attach(bad);
    bad.restore();
    EXPECT_FALSE(bad.save());
    EXPECT_FALSE(bad.lastError().isEmpty());
    // A failed save does not count as saved since the restore.
    EXPECT_FALSE(bad.savedSinceRestore());
    EXPECT_TRUE(QFileInfo(blocked).isDir());
}

TEST_F(FormStorageTest, RegistryRecordOfTheMainWindowRoundTrips) {
    // Writer and reader are built the same way, each with one text property bound to the caller's
    // variable and the caller's placement.
    auto makeMain = [](QString& folder, FormPlacement& placement) {
        // No registry file is given, so the default registryFilePath() file is used, which is read
        // below as an INI file.
        FormStorage fs = FormStorage::forRegistryKey(FormStorage::mainWindowRegistryKey());
        fs.addProperty(
            "odgOpen_InitialDir", FormStorage::Kind::Text, [&folder] { return folder; },
            [&folder](const QString& v) { folder = v; });
        fs.getPlacement = [&placement] { return placement; };
        fs.setPlacement = [&placement](const FormPlacement& p) { placement = p; };
        return fs;
    };
    QString folder = "/media/films";
    FormPlacement placement;
    placement.showCmd = 1;
    placement.normalRect = QRect(30, 40, 300, 120);
    placement.screenSize = QSize(1280, 1024);
    FormStorage out = makeMain(folder, placement);
    out.restore();
    ASSERT_TRUE(out.save()) << out.lastError().toStdString();

    // "unchanged" would remain if the restore found no record.
    QString readFolder = "unchanged";
    FormPlacement readPlacement;
    // With the same screen size the reader gets the screen-specific keys.
    readPlacement.screenSize = QSize(1280, 1024);
    FormStorage in = makeMain(readFolder, readPlacement);
    in.restore();
    EXPECT_EQ(readFolder, "/media/films");
    EXPECT_EQ(readPlacement.normalRect, QRect(30, 40, 300, 120));
    EXPECT_EQ(readPlacement.showCmd, 1);

    const platform::IniFile registry(platform::registryFilePath());
    const QString key = "HKEY_CURRENT_USER\\Software\\Tuvo_DVD\\Maim";
    // The record keeps the INI key order. No named values were added, so none are written.
    EXPECT_EQ(registry.keys(key),
              QStringList({"FormVersion", "Flags", "ShowCmd", "PixelsPerInch", "MinMaxPos",
                           "MinMaxPos(1280x1024)", "NormPos", "NormPos(1280x1024)", "Visible",
                           "odgOpen_InitialDir"}));
}

} // namespace
