#pragma once
// Obfuscation of the named values in the settings file. Not a protection of any kind: it
// only keeps casual editing of the file from producing values the player never wrote.
#include <QString>

// Each byte of the value's UTF-8 text XOR the key byte at the same position (the key
// repeats), as two lower-case hex digits. An empty key leaves the bytes as they are.
QString ScrambleValue(const QString& text, const QString& key);
// The reverse: pairs of characters, a last odd one ignored; a pair that is not hex counts
// as 32 before the XOR.
QString UnscrambleValue(const QString& text, const QString& key);

// Key words of the named values; the lengths of the first four (12, 11, 10 and 8) are part
// of the file format.
inline constexpr char svLastSubtitleKey[] = "Moonlighters";
inline constexpr char svResSelectedKey[] = "Glassblower";
inline constexpr char svLastVolumeKey[] = "Quicksands";
inline constexpr char svLastMuteKey[] = "Pinwheel";
inline constexpr char svSkinKey[] = "Lanternfish";
