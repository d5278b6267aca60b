#pragma once
// Private-profile INI files: sections and keys match case-insensitively, values are
// trimmed on read and lose one pair of enclosing quotes, writes are atomic
// (temporary file + rename), so a crash mid-write leaves the old file intact.
// The first occurrence of a duplicate key (or section) wins, as with the Windows profile API.
// Keys outside any section are ignored; a line starting with ';' is a comment. Files are read
// as UTF-8 when valid, else in the legacy code page, and written as UTF-8 with the line end
// they had (CR LF or LF).
#include <QString>
#include <QStringList>
#include <vector>

namespace platform {

class IniFile {
public:
    IniFile() = default;
    explicit IniFile(QString path); // reads the file when it exists

    const QString& path() const { return m_path; }
    bool load(const QString& path); // false when the file is missing or unreadable; content cleared
    void parse(const QByteArray& bytes); // replaces the content; never fails on any bytes
    QByteArray serialize() const;
    bool save() const; // atomic; false on any I/O error, old file untouched

    bool hasSection(const QString& section) const;
    bool hasKey(const QString& section, const QString& key) const;
    QStringList sections() const;               // in file order
    QStringList keys(const QString& section) const; // in file order

    // Trimmed value with one pair of enclosing quotes (double or single) removed; def when missing.
    QString readString(const QString& section, const QString& key, const QString& def = {}) const;
    // Decimal integer; def when missing, 0 when it does not parse (as the settings need).
    int readInteger(const QString& section, const QString& key, int def) const;

    // A value that begins and ends with the same quote character (" or ') is written wrapped
    // in one more pair of double quotes, so that it reads back unchanged.
    // Line breaks in a value become blanks; a key that cannot be written so that it reads back
    // (empty, containing '=', starting with ';' or '[') or a section name with ']' is ignored.
    void writeString(const QString& section, const QString& key, const QString& value);
    // Stores the text so that readString gives it back exactly, blanks at the ends included
    // (in double quotes when needed). False when the section or key cannot be written.
    bool writeStringExact(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, int value);
    void deleteKey(const QString& section, const QString& key);
    void eraseSection(const QString& section);

    static QString quoteForWrite(const QString& value);
    static QString unquoteOnRead(const QString& raw);

private:
    // Lines that are no key (comments, blank lines, text without '=') are kept as they are,
    // so a save changes only what was written.
    struct Entry {
        QString key;   // empty: not a key line, `line` is the whole text
        QString value; // trimmed, enclosing quotes still on
        QString line;  // the line as read; empty once the key was written (then "key=value")
    };
    struct Section {
        QString name;
        std::vector<Entry> entries;
        QString line; // header as read; empty for a section made by a write ("[name]")
    };
    bool writeStored(const QString& section, const QString& key, const QString& stored);
    Section* findSection(const QString& name);
    const Section* findSection(const QString& name) const;

    QString m_path;
    std::vector<Section> m_sections;
    std::vector<Entry> m_preamble;  // lines before the first section; kept, never read
    QByteArray m_lineEnd = "\n";    // the first line end found in the file; LF for a new file
};

// Atomic replacement of a whole file: write to a temporary file in the same folder, flush,
// fsync, rename over the target. Returns false and leaves the target untouched on failure.
bool writeFileAtomically(const QString& path, const QByteArray& bytes);
// Removes the temporary files writeFileAtomically left beside path when the writing process
// died between creating and renaming them (processes still running keep theirs). Returns how
// many were removed.
int removeStaleTemporaryFiles(const QString& path);

} // namespace platform
