#include "platform/IniFile.h"

#include "platform/TextCodec.h"

#include <QFile>
#include <algorithm>

namespace platform {
namespace {

// The blanks the profile functions trim: space and the horizontal/vertical tabs and form feed.
// Line ends never reach here, and other Unicode spaces are data.
bool isBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\v' || c == u'\f';
}

QString trimBlanks(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin).toString();
}

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString withoutLineBreaks(QString text) {
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

// A section or key name that reads back as itself once written as "[name]" or "name=".
bool isWritableSection(const QString& name) {
    return !name.contains(u']') && !name.contains(u'\r') && !name.contains(u'\n');
}

bool isWritableKey(const QString& key) {
    return !key.isEmpty() && !key.contains(u'=') && !key.contains(u'\r') && !key.contains(u'\n') &&
           !key.startsWith(u';') && !key.startsWith(u'[');
}

bool isBlankLine(const QString& line) {
    return std::all_of(line.cbegin(), line.cend(), isBlank);
}

} // namespace

IniFile::IniFile(QString path) : m_path(std::move(path)) {
    if (QFile::exists(m_path))
        load(m_path);
}

bool IniFile::load(const QString& path) {
    m_path = path;
    parse({});
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    parse(bytes);
    return true;
}

void IniFile::parse(const QByteArray& bytes) {
    m_sections.clear();
    m_preamble.clear();
    m_lineEnd = "\n";

    // Byte-order marks are dropped before and after decoding: a file with a mark and invalid
    // UTF-8 further on still starts with its first section, and a doubled mark cannot become
    // text that a save turns back into a mark.
    QByteArray body = bytes;
    if (body.startsWith("\xEF\xBB\xBF"))
        body.remove(0, 3);
    QString text = decodeText(body);
    qsizetype start = 0;
    while (start < text.size() && text[start] == QChar(0xFEFF))
        ++start;

    // Lines end at LF, CR LF or a lone CR; the file keeps the kind of the first one.
    bool lineEndSeen = false;
    const qsizetype size = text.size();
    qsizetype pos = start;
    while (pos < size) {
        qsizetype end = pos;
        while (end < size && text[end] != u'\n' && text[end] != u'\r')
            ++end;
        const QString line = text.sliced(pos, end - pos);
        qsizetype next = end;
        if (end < size) {
            const bool crlf = text[end] == u'\r' && end + 1 < size && text[end + 1] == u'\n';
            if (!lineEndSeen) {
                m_lineEnd = crlf ? "\r\n" : "\n";
                lineEndSeen = true;
            }
            next = end + (crlf ? 2 : 1);
        }
        pos = next;

        const QString trimmed = trimBlanks(line);
        if (trimmed.startsWith(u'[')) {
            const qsizetype close = trimmed.indexOf(u']');
            const QString name = trimBlanks(
                QStringView(trimmed).sliced(1, (close < 0 ? trimmed.size() : close) - 1));
            m_sections.push_back(Section{name, {}, line});
            continue;
        }
        std::vector<Entry>& target = m_sections.empty() ? m_preamble : m_sections.back().entries;
        const qsizetype eq = line.indexOf(u'=');
        QString key = eq < 0 || trimmed.startsWith(u';') || m_sections.empty()
                          ? QString()
                          : trimBlanks(QStringView(line).first(eq));
        if (key.isEmpty())
            target.push_back(Entry{{}, {}, line});
        else
            target.push_back(
                Entry{std::move(key), trimBlanks(QStringView(line).sliced(eq + 1)), line});
    }
}

QByteArray IniFile::serialize() const {
    QString text;
    auto appendLine = [&](const QString& line) {
        text += line;
        text += QLatin1String(m_lineEnd);
    };
    auto appendEntries = [&](const std::vector<Entry>& entries) {
        for (const Entry& e : entries) {
            if (e.key.isEmpty() || !e.line.isEmpty())
                appendLine(e.line);
            else
                appendLine(e.key + u'=' + e.value);
        }
    };
    appendEntries(m_preamble);
    for (const Section& s : m_sections) {
        appendLine(s.line.isEmpty() ? u'[' + s.name + u']' : s.line);
        appendEntries(s.entries);
    }
    return encodeText(text);
}

bool IniFile::save() const {
    if (m_path.isEmpty())
        return false;
    return writeFileAtomically(m_path, serialize());
}

IniFile::Section* IniFile::findSection(const QString& name) {
    const QString wanted = trimBlanks(name);
    for (Section& s : m_sections) {
        if (sameName(s.name, wanted))
            return &s;
    }
    return nullptr;
}

const IniFile::Section* IniFile::findSection(const QString& name) const {
    return const_cast<IniFile*>(this)->findSection(name);
}

bool IniFile::hasSection(const QString& section) const {
    return findSection(section) != nullptr;
}

bool IniFile::hasKey(const QString& section, const QString& key) const {
    const Section* s = findSection(section);
    if (!s)
        return false;
    const QString wanted = trimBlanks(key);
    return std::any_of(s->entries.cbegin(), s->entries.cend(),
                       [&](const Entry& e) { return !e.key.isEmpty() && sameName(e.key, wanted); });
}

QStringList IniFile::sections() const {
    QStringList names;
    for (const Section& s : m_sections) {
        if (!names.contains(s.name, Qt::CaseInsensitive))
            names.append(s.name);
    }
    return names;
}

QStringList IniFile::keys(const QString& section) const {
    QStringList names;
    if (const Section* s = findSection(section)) {
        for (const Entry& e : s->entries) {
            if (!e.key.isEmpty() && !names.contains(e.key, Qt::CaseInsensitive))
                names.append(e.key);
        }
    }
    return names;
}

QString IniFile::readString(const QString& section, const QString& key, const QString& def) const {
    const Section* s = findSection(section);
    if (!s)
        return def;
    const QString wanted = trimBlanks(key);
    for (const Entry& e : s->entries) {
        if (!e.key.isEmpty() && sameName(e.key, wanted))
            return unquoteOnRead(e.value);
    }
    return def;
}

int IniFile::readInteger(const QString& section, const QString& key, int def) const {
    if (!hasKey(section, key))
        return def;
    const QString text = trimBlanks(readString(section, key));
    // Optional sign, then decimal digits only: "12abc", "0x10", "" and overflow read as 0.
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    if (i == text.size())
        return 0;
    for (qsizetype j = i; j < text.size(); ++j) {
        if (text[j] < u'0' || text[j] > u'9')
            return 0;
    }
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value) {
    writeStored(section, key, quoteForWrite(withoutLineBreaks(value)));
}

bool IniFile::writeStringExact(const QString& section, const QString& key, const QString& value) {
    const QString text = withoutLineBreaks(value);
    const bool needsQuotes = !text.isEmpty() && (isBlank(text.front()) || isBlank(text.back()) ||
                                                 quoteForWrite(text) != text);
    return writeStored(section, key, needsQuotes ? u'"' + text + u'"' : text);
}

bool IniFile::writeStored(const QString& section, const QString& key, const QString& stored) {
    const QString sectionName = trimBlanks(section);
    const QString keyName = trimBlanks(key);
    if (!isWritableSection(sectionName) || !isWritableKey(keyName))
        return false;

    Section* s = findSection(sectionName);
    if (!s) {
        // A blank line between the old end of the file and the new section.
        std::vector<Entry>& tail = m_sections.empty() ? m_preamble : m_sections.back().entries;
        const bool fileEmpty = m_sections.empty() && m_preamble.empty();
        const bool endsBlank =
            !tail.empty() && tail.back().key.isEmpty() && isBlankLine(tail.back().line);
        if (!fileEmpty && !endsBlank)
            tail.push_back(Entry{{}, {}, {}});
        m_sections.push_back(Section{sectionName, {}, {}});
        s = &m_sections.back();
    }
    for (Entry& e : s->entries) {
        if (!e.key.isEmpty() && sameName(e.key, keyName)) {
            e.value = stored;
            e.line.clear();
            return true;
        }
    }
    // A new key goes after the section's last non-blank line, before the blank lines that
    // separate it from the next section.
    auto insertAt = s->entries.end();
    while (insertAt != s->entries.begin()) {
        const Entry& prev = *(insertAt - 1);
        if (!prev.key.isEmpty() || !isBlankLine(prev.line))
            break;
        --insertAt;
    }
    s->entries.insert(insertAt, Entry{keyName, stored, {}});
    return true;
}

void IniFile::writeInteger(const QString& section, const QString& key, int value) {
    writeString(section, key, QString::number(value));
}

void IniFile::deleteKey(const QString& section, const QString& key) {
    Section* s = findSection(section);
    if (!s)
        return;
    const QString wanted = trimBlanks(key);
    std::erase_if(s->entries,
                  [&](const Entry& e) { return !e.key.isEmpty() && sameName(e.key, wanted); });
}

void IniFile::eraseSection(const QString& section) {
    const QString wanted = trimBlanks(section);
    std::erase_if(m_sections, [&](const Section& s) { return sameName(s.name, wanted); });
}

QString IniFile::quoteForWrite(const QString& value) {
    if (value.size() >= 2 && value.front() == value.back() &&
        (value.front() == u'"' || value.front() == u'\''))
        return u'"' + value + u'"';
    return value;
}

QString IniFile::unquoteOnRead(const QString& raw) {
    QString value = trimBlanks(raw);
    if (value.size() >= 2 && value.front() == value.back() &&
        (value.front() == u'"' || value.front() == u'\''))
        return value.sliced(1, value.size() - 2);
    return value;
}

} // namespace platform
