#include "LoaderText.h"
#include "fcUtil.h"
#include "fcVideoLoader.h"
#include "platform/TextCodec.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int kLastEntry = SubtitleEntryCount - 1; // 2000
constexpr int kLinesPerEntry = 5;
constexpr int kMaxGathered = 10; // timing line plus text lines of one block-format cue

// The current line of a file read line by line. atEnd() is true once the current line is the
// last one (or the file has none), the moment a text-file reader reports end of file.
class LineCursor {
public:
    explicit LineCursor(const QStringList& lines) : m_lines(lines) {}

    const QString& current() const {
        static const QString kNone;
        return m_at < m_lines.size() ? m_lines.at(m_at) : kNone;
    }
    bool atEnd() const { return m_at + 1 >= m_lines.size(); }
    void next() {
        if (m_at < m_lines.size())
            ++m_at;
    }

private:
    const QStringList& m_lines;
    qsizetype m_at = 0;
};

// Timing lines are recognised by the arrow at characters 13..17 alone; the rest is read by
// fixed columns without looking at the separators.
bool isTimingLine(const QString& line) {
    return QStringView(line).mid(12, 5) == u" --> ";
}

// A block-format field: digits only, else 0.
std::uint32_t fieldOrZero(const QString& line, qsizetype at, qsizetype length) {
    const auto value = loader::parseInteger(QStringView(line).mid(at, length));
    return value && *value >= 0 ? static_cast<std::uint32_t>(*value) : 0;
}

std::uint32_t timeAt(const QString& line, qsizetype at) {
    const std::uint32_t hours = fieldOrZero(line, at, 2);
    const std::uint32_t minutes = fieldOrZero(line, at + 3, 2);
    const std::uint32_t seconds = fieldOrZero(line, at + 6, 2);
    const std::uint32_t millis = fieldOrZero(line, at + 9, 3);
    return ((hours * 3600 + minutes * 60 + seconds) * 1000) + millis;
}

// Frame-format numbers are strict: the whole text between the braces must be an integer that
// a frame number can hold.
std::uint32_t frameNumber(const QString& text) {
    const auto value = loader::parseInteger(text);
    if (!value || *value < 0 || *value > std::numeric_limits<std::uint32_t>::max()) {
        constexpr qsizetype kShown = 40;
        const QString shown =
            text.size() > kShown ? text.left(kShown) + QStringLiteral("...") : text;
        throw EConvertError(
            QStringLiteral("'%1' is not a valid integer value").arg(shown).toStdString());
    }
    return static_cast<std::uint32_t>(*value);
}

// One cue: skip to a timing line, gather it with the lines after it, store it. lastTaken is set
// when the cue took the file's last line, so the unit run after the loop finds nothing left.
void readBlockUnit(LineCursor& in, TSubtitleRow& row, int& counter, bool& lastTaken) {
    while (!isTimingLine(in.current())) {
        if (in.atEnd())
            return;
        in.next();
    }
    std::array<QString, kMaxGathered> gathered;
    int count = 0;
    for (;;) {
        gathered[count++] = in.current();
        if (in.atEnd()) {
            lastTaken = true;
            break;
        }
        in.next();
        const QString& line = in.current();
        if (line.isEmpty() || isTimingLine(line) || count == kMaxGathered)
            break;
    }

    ++counter;
    TSubtitle entry;
    entry.ShowFrom = timeAt(gathered[0], 0);
    entry.ShowUntil = timeAt(gathered[0], 17);
    for (int i = 1; i < count && i <= kLinesPerEntry; ++i) {
        if (!gathered[i].trimmed().isEmpty())
            entry.Lines[i - 1] = gathered[i];
    }
    row[counter] = std::move(entry);
}

// One line "{start}{stop}text|text". working carries over from line to line: a line without
// "}" stores the previous entry again.
void readFrameUnit(LineCursor& in, TSubtitleRow& row, int& counter, TSubtitle& working) {
    ++counter;
    row[counter] = working;

    const QString rest = in.current().mid(1);
    const qsizetype close = rest.indexOf(QLatin1Char('}'));
    if (close >= 0) {
        working.Kind = 1;
        working.Lines = {};
        working.ShowFrom = frameNumber(rest.left(close));
        // The character after "}" is taken to be the "{" of the stop frame.
        const QString after = rest.mid(close + 2);
        const qsizetype stop = after.indexOf(QLatin1Char('}'));
        if (stop >= 0) {
            working.ShowUntil = frameNumber(after.left(stop));
            const QStringList pieces = after.mid(stop + 1).split(QLatin1Char('|'));
            for (qsizetype i = 0; i < pieces.size() && i < kLinesPerEntry; ++i)
                working.Lines[i] = pieces.at(i);
        }
    }
    row[counter] = working;
    in.next();
}

double roundHalfEven(double x) {
    const double low = std::floor(x);
    const double diff = x - low;
    if (diff < 0.5)
        return low;
    if (diff > 0.5)
        return low + 1;
    return std::fmod(low, 2.0) == 0.0 ? low : low + 1;
}

std::uint32_t clampFrame(double frame) {
    if (!(frame > 0)) // also NaN
        return 0;
    if (frame >= static_cast<double>(std::numeric_limits<std::uint32_t>::max()))
        return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(frame);
}

} // namespace

TSubtitleFormat SubtitleFormatOf(const QString& firstLine) {
    if (loader::parseInteger(firstLine) == 1)
        return TSubtitleFormat::Block;
    if (firstLine.startsWith(QLatin1Char('{')))
        return TSubtitleFormat::Frame;
    return TSubtitleFormat::Unknown;
}

TSubtitleFormat ReadSubtitleData(const QByteArray& bytes, TSubtitleRow& row,
                                 const QByteArray& forcedCodePage) {
    const QStringList lines =
        loader::splitLines(platform::decodeFileText(bytes, forcedCodePage).text);
    const TSubtitleFormat format = SubtitleFormatOf(lines.isEmpty() ? QString() : lines.first());

    LineCursor in(lines);
    int counter = 0;
    if (format == TSubtitleFormat::Block) {
        bool lastTaken = false;
        while (!in.atEnd() && counter < kLastEntry)
            readBlockUnit(in, row, counter, lastTaken);
        if (counter < kLastEntry && !lastTaken)
            readBlockUnit(in, row, counter, lastTaken);
    } else if (format == TSubtitleFormat::Frame) {
        TSubtitle working;
        while (!in.atEnd() && counter < kLastEntry)
            readFrameUnit(in, row, counter, working);
        if (counter < kLastEntry)
            readFrameUnit(in, row, counter, working);
    }
    return format;
}

bool LoadSubtitle(TfcVideoOption& options) {
    WriteLog(QStringLiteral("fcVideo::LoadSubtitle (entered)"));
    const int index = options.SubtitleIndex;
    const QString path = options.SubtitleFiles.value(index);
    const auto fail = [](const QString& what) {
        WriteLog(QStringLiteral("fcVideo::LoadSubtitle (error)-") + what);
        return false;
    };
    if (index < 0 || index >= SubtitleStreamCount)
        return fail(QStringLiteral("file open:") + path);
    TSubtitleRow& row = (*options.Subtitles)[index];
    row.fill(TSubtitle{});

    // The format is told by the first line alone, so a movie listed as a subtitle by mistake
    // costs one short read.
    const QByteArray codePage = loader::forcedCodePage(options);
    const std::optional<QString> firstLine = loader::readFirstLine(path, codePage);
    if (!firstLine)
        return fail(QStringLiteral("file open:") + path);
    WriteLog(QStringLiteral("fcVideo::LoadSubtitle (open)-") + path);
    if (SubtitleFormatOf(*firstLine) == TSubtitleFormat::Unknown)
        return fail(QStringLiteral("unknown subtype"));
    const loader::TextFile file = loader::readTextFile(path);
    if (file.status == loader::FileStatus::TooLarge)
        return fail(loader::tooLargeText(path, file.size));
    if (file.status != loader::FileStatus::Read)
        return fail(QStringLiteral("file open:") + path);
    // The file may have changed since its first line was read.
    if (ReadSubtitleData(file.bytes, row, codePage) == TSubtitleFormat::Unknown)
        return fail(QStringLiteral("unknown subtype"));
    WriteLog(QStringLiteral("fcVideo::LoadSubtitle (exit)"));
    return true;
}

std::uint32_t SubtitleMsToFrame(std::uint32_t ms, double fps) {
    const std::uint32_t seconds = ms / 1000;
    const std::uint32_t rest = ms - 1000 * seconds;
    return clampFrame(roundHalfEven(roundHalfEven(fps / 1000 * rest) + seconds * fps));
}

bool FindSubtitle(TfcVideoOption& options, std::uint32_t& start, std::uint32_t& stop,
                  QStringList& lines, double fps, double frame) {
    if (start <= frame && frame <= stop)
        return true;

    const int index = options.SubtitleIndex;
    if (index >= 0 && index < SubtitleStreamCount) {
        const TSubtitleRow& row = (*options.Subtitles)[index];
        const int cursor = std::clamp(options.SubtitleCursor, 0, kLastEntry);
        const bool backwards = frame < start;
        const int step = backwards ? -1 : 1;
        const int end = backwards ? 0 : kLastEntry + 1;
        for (int i = cursor; i != end; i += step) {
            const TSubtitle& entry = row[i];
            const std::uint32_t from =
                entry.Kind == 0 ? SubtitleMsToFrame(entry.ShowFrom, fps) : entry.ShowFrom;
            const std::uint32_t until =
                entry.Kind == 0 ? SubtitleMsToFrame(entry.ShowUntil, fps) : entry.ShowUntil;
            if (from <= frame && frame <= until) {
                lines.clear();
                for (const QString& line : entry.Lines)
                    lines.append(line);
                options.SubtitleCursor = i;
                start = from;
                stop = until;
                return true;
            }
        }
    }
    lines.clear();
    return false;
}

int SubtitleIndexOf(const TfcVideoOption& options, const QString& name) {
    for (qsizetype i = 0; i < options.SubtitleCaptions.size(); ++i) {
        if (options.SubtitleCaptions.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

void SelectSubtitle(TfcVideoOption& options, TSubtitleState& state, int index,
                    const std::function<void(int)>& OnSubtitleChange) {
    // Indexes past the table's rows are refused as well: they have no entries to show.
    if (index >= 0 && index < options.SubtitleFiles.size() && index < SubtitleStreamCount) {
        state.FSubtitleShown = false;
        options.SubtitleIndex = index;
        options.CurrentSubtitle = options.SubtitleCaptions.value(index);
        options.RememberedSubtitle = options.CurrentSubtitle;
        options.SubtitleCursor = 1;
        state.FSubtitleStart = 0;
        state.FSubtitleStop = 0;
        state.FSubtitleShown = true;
        state.FShownSubtitle = index;
    } else {
        state.FSubtitleShown = false;
        options.CurrentSubtitle = QStringLiteral("OFF");
        state.FShownSubtitle = -1;
    }
    if (OnSubtitleChange)
        OnSubtitleChange(state.FShownSubtitle);
}
