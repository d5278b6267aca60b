/*
 * Checks the command name table and the remote-key map text. Every command has one non-empty name
 * that parses back to it in any letter case, and other strings parse to nothing. The key map
 * survives a format-then-parse round trip. A bad entry is dropped and reported while the good
 * entries beside it are kept. Key names and codes from the kernel's input-event codes convert both
 * ways, and an unknown name or code gives -1 or an empty name.
 */
#include "Commands.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

namespace {

using commands::Command;

TEST(CommandNames, EveryCommandHasAUniqueNameThatReadsBack) {
    QStringList seen;
    for (Command c : commands::AllCommands()) {
        const QString name = commands::CommandName(c);
        // ASSERT stops this test at the first empty name, because an empty name would make the
        // checks for uniqueness and read-back meaningless.
        ASSERT_FALSE(name.isEmpty()) << int(c);
        EXPECT_FALSE(seen.contains(name)) << name.toStdString();
        seen << name;
        EXPECT_EQ(commands::CommandFromName(name), c);
        // The lower-case spelling gives the same command, so name lookup ignores letter case.
        EXPECT_EQ(commands::CommandFromName(name.toLower()), c);
    }
    // Each of these gives no command: the empty string, a name with a trailing space, a
    // misspelling, a bare number and a two-word name.
    for (const char* bad : {"", "Play ", "Pause", "VolUpp", "26", "TV on"})
        EXPECT_FALSE(commands::CommandFromName(QString::fromLatin1(bad))) << bad;
}

TEST(InputKeyMap, SettingsTextReadsBackAndBadEntriesAreReported) {
    const commands::InputKeyMap defaults = commands::DefaultInputKeyMap();
    // Formatting the defaults and parsing the text again must give back the same map with no error
    // text.
    const commands::InputKeyMapParse round =
        commands::ParseInputKeyMap(commands::FormatInputKeyMap(defaults));
    EXPECT_EQ(round.map, defaults);
    EXPECT_TRUE(round.error.isEmpty()) << round.error.toStdString();

    struct {
        const char* text;
        commands::InputKeyMap map;
        bool error;
    } const rows[] = {
        {"", {}, false},
        {" , ,", {}, false},
        {"KEY_PLAYPAUSE=Play", {{KEY_PLAYPAUSE, Command::Play}}, false},
        {" KEY_STOP = stop ,KEY_OK=Select",
         {{KEY_STOP, Command::Stop}, {KEY_OK, Command::Select}},
         false},
        {"164=Play", {{KEY_PLAYPAUSE, Command::Play}}, false},
        // One key running two commands keeps both, in order; a repeat counts once.
        {"KEY_RIGHT=Forward,KEY_RIGHT=Right,KEY_RIGHT=Forward",
         {{KEY_RIGHT, Command::Forward}, {KEY_RIGHT, Command::Right}},
         false},
        {"KEY_NOSUCH=Play,KEY_STOP=Stop", {{KEY_STOP, Command::Stop}}, true},
        {"KEY_STOP=Dance", {}, true},
        {"KEY_STOP", {}, true},
        {"=Play", {}, true},
        {"BTN_LEFT=Play", {}, true}, // a button is no remote key
        {"-1=Play,99999=Play", {}, true},
        {"KEY_STOP==Stop", {}, true},
        {"\xff\xfe=\x01", {}, true},
    };
    // Blank entries between commas are skipped. A decimal code is taken in place of a key name:
    // 164 is KEY_PLAYPAUSE. One bad entry, as in "KEY_NOSUCH=Play,KEY_STOP=Stop", drops only
    // itself and sets the error.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        const commands::InputKeyMapParse p =
            commands::ParseInputKeyMap(QString::fromLatin1(r.text));
        EXPECT_EQ(p.map, r.map);
        // Only whether an error was reported is compared here, not its wording. The wording is
        // checked once below.
        EXPECT_EQ(!p.error.isEmpty(), r.error) << p.error.toStdString();
    }
    // The error names what was refused, so the user can find it in the file.
    EXPECT_TRUE(commands::ParseInputKeyMap(QStringLiteral("KEY_STOP=Dance"))
                    .error.contains(QStringLiteral("KEY_STOP=Dance")));
}

TEST(InputKeyMap, ARemotesArrowRunsWhatTheKeyboardsArrowRuns) {
    const commands::InputKeyMap map = commands::DefaultInputKeyMap();
    // The default map binds each remote arrow to two commands in a fixed order: first the
    // transport command, then the menu move.
    EXPECT_EQ(commands::CommandsOfInputKey(map, KEY_RIGHT),
              (QList<Command>{Command::Forward, Command::Right}));
    EXPECT_EQ(commands::CommandsOfInputKey(map, KEY_LEFT),
              (QList<Command>{Command::Rewind, Command::Left}));
    EXPECT_EQ(commands::CommandsOfInputKey(map, KEY_PLAYPAUSE), QList<Command>{Command::Play});
    EXPECT_TRUE(commands::CommandsOfInputKey(map, KEY_A).isEmpty());
}

TEST(InputKeyMap, KeyNamesAndCodes) {
    EXPECT_EQ(commands::InputKeyName(KEY_PLAYPAUSE), QStringLiteral("KEY_PLAYPAUSE"));
    EXPECT_EQ(commands::InputKeyCode(QStringLiteral("KEY_PLAYPAUSE")), KEY_PLAYPAUSE);
    // Codes below 0 or above KEY_MAX have no name.
    EXPECT_EQ(commands::InputKeyName(-1), QString());
    EXPECT_EQ(commands::InputKeyName(KEY_MAX + 1), QString());
    // Key-name lookup is case-sensitive, unlike command names: the lower-case spelling gives -1.
    EXPECT_EQ(commands::InputKeyCode(QStringLiteral("key_playpause")), -1);
    EXPECT_EQ(commands::InputKeyCode(QString()), -1);
}

} // namespace
