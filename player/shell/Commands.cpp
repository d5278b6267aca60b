/*
 * Maps commands to their stored names, and kernel input keys to commands, using libevdev for key
 * names. The names come from one table indexed by the enum value, so the table must follow the
 * enum's order. A key map is a list of code-command pairs in which a key may appear more than
 * once. FormatInputKeyMap and ParseInputKeyMap convert such a map to and from a comma-separated
 * settings line, and CommandsOfInputKey collects one key's commands in list order.
 */
#include "Commands.h"

#include <QStringList>
#include <libevdev/libevdev.h>
#include <linux/input-event-codes.h>

namespace commands {

namespace {

// A std::array with too few initializers fills the rest with null pointers, which the
// static_assert below catches in the last slot.
constexpr std::array<const char*, CommandCount> kNames = {
    "Play",    "Stop", "Next",    "Prev", "Forward", "Rewind", "Step", "OSD",  "VolUp",
    "VolDown", "Mute", "Zoom",    "Exit", "Sub",     "Up",     "Down", "Left", "Right",
    "Select",  "Menu", "DVDMenu", "Mode", "Chapter", "Time",   "TVon", "TVoff"};
static_assert(kNames[CommandCount - 1] != nullptr && int(Command::TVoff) == CommandCount - 1,
              "one name for each command, in the enumeration's order");

} // namespace

const std::array<Command, CommandCount>& AllCommands() {
    // Built once, on the first call; Command(i) relies on the enum values running from 0 to
    // CommandCount - 1.
    static const std::array<Command, CommandCount> all = [] {
        std::array<Command, CommandCount> a{};
        for (int i = 0; i < CommandCount; ++i)
            a[i] = Command(i);
        return a;
    }();
    return all;
}

QString CommandName(Command command) {
    const int i = int(command);
    // Range-checked so that a Command cast from an out-of-range int gives an empty name instead of
    // reading past the table.
    return i >= 0 && i < CommandCount ? QString::fromLatin1(kNames[i]) : QString();
}

std::optional<Command> CommandFromName(const QString& name) {
    for (int i = 0; i < CommandCount; ++i) {
        // A linear search over the names; "volup" and "VOLUP" both give VolUp.
        if (name.compare(QLatin1String(kNames[i]), Qt::CaseInsensitive) == 0)
            return Command(i);
    }
    return std::nullopt;
}

InputKeyMap DefaultInputKeyMap() {
    using C = Command;
    // Several keys can share one command. KEY_LEFT and KEY_RIGHT each appear twice, so one press
    // runs a fast-play command and an arrow command, in this list's order.
    return {
        {KEY_PLAYPAUSE, C::Play},
        {KEY_PLAY, C::Play},
        {KEY_PAUSE, C::Play},
        {KEY_STOP, C::Stop},
        {KEY_STOPCD, C::Stop},
        {KEY_NEXTSONG, C::Next},
        {KEY_NEXT, C::Next},
        {KEY_PREVIOUSSONG, C::Prev},
        {KEY_PREVIOUS, C::Prev},
        {KEY_FASTFORWARD, C::Forward},
        {KEY_FORWARD, C::Forward},
        {KEY_REWIND, C::Rewind},
        {KEY_UP, C::Up},
        {KEY_DOWN, C::Down},
        {KEY_LEFT, C::Rewind},
        {KEY_LEFT, C::Left},
        {KEY_RIGHT, C::Forward},
        {KEY_RIGHT, C::Right},
        {KEY_OK, C::Select},
        {KEY_ENTER, C::Select},
        {KEY_SELECT, C::Select},
        {KEY_MENU, C::Menu},
        {KEY_ROOT_MENU, C::DVDMenu},
        {KEY_VOLUMEUP, C::VolUp},
        {KEY_VOLUMEDOWN, C::VolDown},
        {KEY_MUTE, C::Mute},
        {KEY_SUBTITLE, C::Sub},
        {KEY_INFO, C::OSD},
        {KEY_ZOOM, C::Zoom},
        {KEY_TIME, C::Time},
        {KEY_FRAMEFORWARD, C::Step},
        {KEY_POWER, C::Exit},
        {KEY_EXIT, C::Exit},
    };
}

QString InputKeyName(int code) {
    // Bounded before the cast to unsigned, so a negative code cannot become a huge one.
    if (code < 0 || code > KEY_MAX)
        return {};
    const char* name = libevdev_event_code_get_name(EV_KEY, unsigned(code));
    return name ? QString::fromLatin1(name) : QString();
}

int InputKeyCode(const QString& name) {
    const QString trimmed = name.trimmed();
    bool number = false;
    const int code = trimmed.toInt(&number);
    // A decimal number is taken as a code when it lies in 0..KEY_MAX: "164" gives 164, while "-5"
    // gives -1.
    if (number)
        return code >= 0 && code <= KEY_MAX ? code : -1;
    // Only key names: the kernel's table also names buttons (BTN_*), which no remote sends
    // for a command.
    if (!trimmed.startsWith(QLatin1String("KEY_")))
        return -1;
    const QByteArray latin = trimmed.toLatin1();
    // libevdev gives -1 for a name it does not know; the explicit length means the name needs no
    // terminator.
    return libevdev_event_code_from_name_n(EV_KEY, latin.constData(), size_t(latin.size()));
}

QString FormatInputKeyMap(const InputKeyMap& map) {
    QStringList entries;
    for (const InputKeyBinding& b : map) {
        QString key = InputKeyName(b.code);
        // A code with no kernel name is written as its number, which InputKeyCode reads back.
        if (key.isEmpty())
            key = QString::number(b.code);
        entries << key + QLatin1Char('=') + CommandName(b.command);
    }
    return entries.join(QLatin1Char(','));
}

InputKeyMapParse ParseInputKeyMap(const QString& text) {
    InputKeyMapParse result;
    QStringList bad;
    // Empty pieces such as those in ",," are skipped, and pieces made only of spaces are dropped
    // after trimming.
    for (const QString& raw : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString entry = raw.trimmed();
        if (entry.isEmpty())
            continue;
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        // eq > 0 needs a key before '=', so "=Play" and entries without any '=' are reported as
        // bad.
        const int code = eq > 0 ? InputKeyCode(entry.left(eq)) : -1;
        const std::optional<Command> command =
            eq > 0 ? CommandFromName(entry.mid(eq + 1).trimmed()) : std::nullopt;
        if (code < 0 || !command) {
            bad << entry;
            continue;
        }
        const InputKeyBinding binding{code, *command};
        // Only exact duplicates count once; the same key with a different command is kept as a
        // further binding.
        if (!result.map.contains(binding))
            result.map.append(binding);
    }
    // All bad entries are reported in one message, and the good ones are still returned in map.
    if (!bad.isEmpty())
        result.error =
            QStringLiteral("Unknown key bindings: %1").arg(bad.join(QLatin1String(", ")));
    return result;
}

QList<Command> CommandsOfInputKey(const InputKeyMap& map, int code) {
    QList<Command> found;
    for (const InputKeyBinding& b : map) {
        if (b.code == code)
            found.append(b.command);
    }
    return found;
}

} // namespace commands
