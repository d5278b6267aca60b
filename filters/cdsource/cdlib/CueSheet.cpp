/*
 * Parses cue-sheet text line by line into a CueSheet, keeping only the single BINARY file name and
 * each track's number, kind and INDEX 01 sector. Helpers split off words (a double-quoted word may
 * hold blanks), compare commands without regard to case, and turn bounded decimal and mm:ss:ff
 * fields into numbers. parseCueSheet stops at the first problem through fail, which writes "line
 * N: reason" only when an error string is given.
 */
#include "CueSheet.h"

#include <cctype>

namespace cdlib {
namespace {

constexpr size_t kMaxLine = 4096;

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

// The next blank-separated word of `line`, or a double-quoted string without its quotes.
std::string_view nextWord(std::string_view* line) {
    *line = trim(*line);
    if (line->empty())
        return {};
    // A missing closing quote makes the rest of the line the word. remove_prefix is capped at the
    // size, so it never runs past the end.
    if (line->front() == '"') {
        const size_t end = line->find('"', 1);
        const size_t stop = end == std::string_view::npos ? line->size() : end;
        const std::string_view word = line->substr(1, stop - 1);
        line->remove_prefix(std::min(line->size(), stop + 1));
        return word;
    }
    size_t end = 0;
    while (end < line->size() && !std::isspace(static_cast<unsigned char>((*line)[end])))
        ++end;
    const std::string_view word = line->substr(0, end);
    line->remove_prefix(end);
    return word;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A decimal number of at most `digits` digits, below `limit`; -1 when not one.
int number(std::string_view s, size_t digits, int limit) {
    // The digit cap keeps value far from int overflow, and the limit bounds each field: seconds
    // use limit 60, so "59" passes and "60" gives -1.
    if (s.empty() || s.size() > digits)
        return -1;
    int value = 0;
    for (const char c : s) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value < limit ? value : -1;
}

// "mm:ss:ff" (frames of 1/75 s) as a sector count; -1 when malformed.
long msf(std::string_view s) {
    const size_t a = s.find(':');
    const size_t b = a == std::string_view::npos ? a : s.find(':', a + 1);
    // Both colons are required. When the first is missing, b stays npos as well.
    if (b == std::string_view::npos)
        return -1;
    const int m = number(s.substr(0, a), 4, 10000);
    const int sec = number(s.substr(a + 1, b - a - 1), 2, 60);
    const int f = number(s.substr(b + 1), 2, 75);
    if (m < 0 || sec < 0 || f < 0)
        return -1;
    // Example: "01:02:03" gives (1 × 60 + 2) × 75 + 3 = 4653 sectors.
    return (long(m) * 60 + sec) * 75 + f;
}

std::optional<CueSheet> fail(std::string* error, int line, const std::string& what) {
    if (error)
        *error = "line " + std::to_string(line) + ": " + what;
    return std::nullopt;
}

} // namespace

std::optional<CueSheet> parseCueSheet(std::string_view text, std::string* error) {
    CueSheet sheet;
    bool haveFile = false;
    // It starts true so the first TRACK passes the missing-INDEX-01 check. Each TRACK clears it,
    // and that track's INDEX 01 sets it again.
    bool haveIndex1 = true; // of the track being read
    int lineNumber = 0;
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    while (!text.empty()) {
        ++lineNumber;
        // A line ends at either CR or LF. With CRLF endings, each LF then forms an empty line,
        // which is skipped but still raises lineNumber.
        size_t end = text.find_first_of("\r\n");
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.size() > kMaxLine)
            return fail(error, lineNumber, "line too long");
        // Blank lines and REM are skipped. Any other unrecognised command falls through the whole
        // chain and is ignored.
        const std::string_view command = nextWord(&line);
        if (command.empty() || equalsNoCase(command, "REM"))
            continue;
        if (equalsNoCase(command, "FILE")) {
            if (haveFile)
                return fail(error, lineNumber, "only one FILE is supported");
            const std::string_view name = nextWord(&line);
            const std::string_view type = nextWord(&line);
            if (name.empty())
                return fail(error, lineNumber, "FILE without a name");
            if (!equalsNoCase(type, "BINARY"))
                return fail(error, lineNumber, "only BINARY files are supported");
            sheet.binaryFile = std::string(name);
            haveFile = true;
        } else if (equalsNoCase(command, "TRACK")) {
            if (!haveFile)
                return fail(error, lineNumber, "TRACK before FILE");
            if (!haveIndex1)
                return fail(error, lineNumber, "track without INDEX 01");
            const int n = number(nextWord(&line), 2, 100);
            const std::string_view mode = nextWord(&line);
            if (n < 1)
                return fail(error, lineNumber, "bad track number");
            // The first track may take any number from 1 to 99, but each later one must be exactly
            // the previous number plus one, so TRACK 01 followed by TRACK 03 fails.
            if (n != (sheet.tracks.empty() ? n : sheet.tracks.back().number + 1))
                return fail(error, lineNumber, "track numbers must follow each other");
            CueTrack track;
            track.number = n;
            if (equalsNoCase(mode, "AUDIO"))
                track.audio = true;
            else if (equalsNoCase(mode, "MODE1/2352") || equalsNoCase(mode, "MODE2/2352"))
                track.audio = false;
            else
                return fail(error, lineNumber, "unsupported track mode");
            sheet.tracks.push_back(track);
            haveIndex1 = false;
        } else if (equalsNoCase(command, "INDEX")) {
            if (sheet.tracks.empty())
                return fail(error, lineNumber, "INDEX outside a track");
            const int index = number(nextWord(&line), 2, 100);
            const long at = msf(nextWord(&line));
            if (index < 0 || at < 0)
                return fail(error, lineNumber, "bad INDEX");
            if (index != 1)
                continue; // pre-gaps and sub-indexes do not move a track's start
            if (haveIndex1)
                return fail(error, lineNumber, "second INDEX 01");
            // An INDEX 01 is compared only with the start of the track before it. An equal start
            // passes, so two tracks may begin at the same sector.
            if (sheet.tracks.size() > 1 &&
                uint32_t(at) < sheet.tracks[sheet.tracks.size() - 2].startLba)
                return fail(error, lineNumber, "tracks must not go backwards");
            sheet.tracks.back().startLba = uint32_t(at);
            haveIndex1 = true;
        } else if (equalsNoCase(command, "PREGAP") || equalsNoCase(command, "POSTGAP")) {
            return fail(error, lineNumber, "gaps outside the file are not supported");
        }
        // TITLE, PERFORMER, CATALOG, FLAGS, ISRC, SONGWRITER, CDTEXTFILE: nothing to serve.
    }
    // The rules are checked once more after the last line, so a sheet that ends right after a
    // TRACK line fails for the missing INDEX 01.
    if (!haveFile)
        return fail(error, lineNumber, "no FILE");
    if (sheet.tracks.empty())
        return fail(error, lineNumber, "no TRACK");
    if (!haveIndex1)
        return fail(error, lineNumber, "track without INDEX 01");
    return sheet;
}

} // namespace cdlib
