#pragma once
// The player's named commands: what a key, the serial remote, an input-device remote and the
// desktop's media controls ask the main window to do. Qt Core only.
#include <QList>
#include <QString>
#include <array>
#include <optional>
#include <utility>

namespace commands {

// In the order a key press tests its bindings: one key bound to several commands runs them
// in this order.
enum class Command {
    Play, // start, or pause while playing
    Stop,
    Next,
    Prev,
    Forward, // fast-forward cycle
    Rewind,  // fast-reverse cycle
    Step,
    OSD,
    VolUp,
    VolDown,
    Mute,
    Zoom,
    Exit,
    Sub,
    Up,
    Down,
    Left,
    Right,
    Select,
    Menu,
    DVDMenu,
    Mode,
    Chapter,
    Time,
    TVon,
    TVoff,
};
constexpr int CommandCount = 26;

// Every command in dispatch order.
const std::array<Command, CommandCount>& AllCommands();
// The command's name as settings store it ("Play", "VolUp", "TVoff", ...).
QString CommandName(Command command);
// The command of a name, compared without regard to case; none for any other text.
std::optional<Command> CommandFromName(const QString& name);

// An input device's key (a kernel key code, KEY_*) bound to a command.
struct InputKeyBinding {
    int code = 0;
    Command command = Command::Play;
    bool operator==(const InputKeyBinding&) const = default;
};
using InputKeyMap = QList<InputKeyBinding>;

// The bindings a remote starts with: its transport, arrow, menu, volume and power keys. The
// arrows run what the keyboard's arrows run: fast play and the menu step.
InputKeyMap DefaultInputKeyMap();

// The map as one settings line: "KEY_PLAYPAUSE=Play,KEY_STOP=Stop", kernel key names as the
// kernel's headers spell them.
QString FormatInputKeyMap(const InputKeyMap& map);

struct InputKeyMapParse {
    InputKeyMap map;
    QString error; // empty when every entry was understood
};
// Reads FormatInputKeyMap's text. Entries that name no key or no command are left out and
// reported in error; a key may run several commands, in the order given, and a repeated entry
// counts once. Empty text is an empty map.
InputKeyMapParse ParseInputKeyMap(const QString& text);
// The commands a key runs, in the map's order.
QList<Command> CommandsOfInputKey(const InputKeyMap& map, int code);

// The kernel's name of a key code ("KEY_PLAYPAUSE"); empty for a code that is no key.
QString InputKeyName(int code);
// The code of a kernel key name ("KEY_PLAYPAUSE", or a decimal code); -1 for anything else.
int InputKeyCode(const QString& name);

} // namespace commands
