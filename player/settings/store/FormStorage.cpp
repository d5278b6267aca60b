/*
 * Keeps a form's state in one of two backends, a section of an INI file or a key of a registry
 * store, each reached through the Backend interface. Callers register properties, read and written
 * as text through get and set callbacks, and named values held here and stored scrambled with
 * their key word. restore reads all of these along with the window placement, and save writes them
 * back between the backend's beginWrite and commit. save writes nothing until restore has run. The
 * placement goes through the getPlacement and setPlacement callbacks, and its two position keys
 * are also kept under a name carrying the screen size.
 */
#include "FormStorage.h"

#include "ColorRef.h"
#include "ValueScrambler.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/RegistryStore.h"

#include <QFileInfo>
#include <array>
#include <optional>

// read gives nullopt for an absent key, so callers can tell a missing entry from an empty one.
// save calls beginWrite, then the writes, then commit; restore calls load before reading.
class FormStorage::Backend {
public:
    virtual ~Backend() = default;
    virtual void load() = 0;                     // for reading; a missing store is empty
    virtual bool beginWrite(QString& error) = 0; // false: nothing may be written
    virtual std::optional<QString> read(const QString& key) const = 0;
    virtual void write(const QString& key, const QString& value) = 0;
    virtual bool commit(QString& error) = 0;
};

class FormStorage::IniBackend : public FormStorage::Backend {
public:
    IniBackend(QString path, QString section)
        : m_path(std::move(path)), m_section(std::move(section)) {}

    void load() override { m_ini.load(m_path); }

    bool beginWrite(QString& error) override {
        // Other sections of the file must survive, so an existing file that cannot be read
        // is not replaced.
        if (!m_ini.load(m_path) && QFileInfo::exists(m_path)) {
            error = QStringLiteral("Can not read the settings file %1").arg(m_path);
            return false;
        }
        return true;
    }

    std::optional<QString> read(const QString& key) const override {
        if (!m_ini.hasKey(m_section, key))
            return std::nullopt;
        return m_ini.readString(m_section, key);
    }

    void write(const QString& key, const QString& value) override {
        m_ini.writeString(m_section, key, value);
    }

    bool commit(QString& error) override {
        if (platform::ensureParentDir(m_path) && m_ini.save())
            return true;
        error = QStringLiteral("Can not write the settings file %1").arg(m_path);
        return false;
    }

private:
    QString m_path;
    QString m_section;
    platform::IniFile m_ini{};
};

class FormStorage::RegistryBackend : public FormStorage::Backend {
public:
    RegistryBackend(QString keyPath, QString file) : m_keyPath(std::move(keyPath)), m_store(file) {}

    void load() override { m_store.reload(); }

    // m_failed is reset here, so a write failure is reported only by the save in which it
    // happened.
    bool beginWrite(QString&) override {
        m_store.reload();
        m_store.beginChanges(); // the record's values reach the file in one write
        m_failed = false;
        return true;
    }

    std::optional<QString> read(const QString& key) const override {
        if (!m_store.hasValue(m_keyPath, key))
            return std::nullopt;
        return m_store.readString(m_keyPath, key);
    }

    // A failed write does not stop later ones; it is remembered and reported by commit.
    void write(const QString& key, const QString& value) override {
        if (!m_store.writeString(m_keyPath, key, value))
            m_failed = true;
    }

    bool commit(QString& error) override {
        // Changes are committed even after a failed write; either failure gives the same message.
        if (!m_store.commitChanges())
            m_failed = true;
        if (m_failed)
            error = QStringLiteral("Can not write the registry key %1").arg(m_keyPath);
        return !m_failed;
    }

private:
    QString m_keyPath;
    platform::RegistryStore m_store;
    bool m_failed = false;
};

namespace {

const QString kFormVersion = QStringLiteral("FormVersion");
const QString kFlags = QStringLiteral("Flags");
const QString kShowCmd = QStringLiteral("ShowCmd");
const QString kPixelsPerInch = QStringLiteral("PixelsPerInch");
const QString kMinMaxPos = QStringLiteral("MinMaxPos");
const QString kNormPos = QStringLiteral("NormPos");
const QString kVisible = QStringLiteral("Visible");

// Empty or non-integer text reads as 0.
int parseInteger(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? value : 0;
}

// Accepts exactly four comma-separated integers and gives nothing otherwise: "1,2,3" and "1,2,x,4"
// both give nullopt.
std::optional<std::array<int, 4>> parseFour(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return std::nullopt;
    std::array<int, 4> values{};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].trimmed().toInt(&ok, 10);
        if (!ok)
            return std::nullopt;
    }
    return values;
}

QString formatFour(int a, int b, int c, int d) {
    return QString::asprintf("%d,%d,%d,%d", a, b, c, d);
}

// For example, "NormPos" at 1920×1080 gives "NormPos(1920x1080)".
QString screenKey(const QString& key, const QSize& screen) {
    return key + QString::asprintf("(%dx%d)", screen.width(), screen.height());
}

} // namespace

FormStorage::FormStorage(std::unique_ptr<Backend> backend) : m_backend(std::move(backend)) {}
FormStorage::FormStorage(FormStorage&&) noexcept = default;
FormStorage& FormStorage::operator=(FormStorage&&) noexcept = default;
// Defined here, where Backend is a complete type, as unique_ptr's destructor requires.
FormStorage::~FormStorage() = default;

FormStorage FormStorage::forIniSection(QString iniPath, QString section) {
    return FormStorage(std::make_unique<IniBackend>(std::move(iniPath), std::move(section)));
}

FormStorage FormStorage::forRegistryKey(QString keyPath, QString registryFile) {
    return FormStorage(
        std::make_unique<RegistryBackend>(std::move(keyPath), std::move(registryFile)));
}

QString FormStorage::mainWindowRegistryKey() {
    return QStringLiteral("HKEY_CURRENT_USER\\Software\\Tuvo_DVD\\Maim");
}

// Properties are kept in registration order, which is the order in which restore sets them and
// save writes them.
void FormStorage::addProperty(QString key, Kind kind, std::function<QString()> get,
                              std::function<void(const QString&)> set) {
    m_properties.push_back({std::move(key), kind, std::move(get), std::move(set)});
}

QStringList FormStorage::propertyKeys() const {
    QStringList keys;
    for (const Property& p : m_properties)
        keys << p.key;
    return keys;
}

void FormStorage::addValue(QString name, QString keyWord, QString initial) {
    m_values.push_back({std::move(name), std::move(keyWord), std::move(initial)});
}

// The first entry with that name wins; an unknown name gives empty text.
QString FormStorage::value(const QString& name) const {
    for (const NamedValue& v : m_values) {
        if (v.name == name)
            return v.text;
    }
    return {};
}

void FormStorage::setValue(const QString& name, const QString& text) {
    for (NamedValue& v : m_values) {
        if (v.name == name)
            v.text = text;
    }
}

void FormStorage::restore() {
    m_backend->load();
    const std::optional<QString> version = m_backend->read(kFormVersion);
    // A missing FormVersion, or one of 0 or more, allows reading; a negative one skips every read,
    // yet the storage still counts as restored.
    if (!version || parseInteger(*version) >= 0) {
        restorePlacement(*m_backend);
        for (const Property& p : m_properties) {
            const std::optional<QString> text = m_backend->read(p.key);
            // An absent key leaves the property as it is; a property without a setter is never
            // restored.
            if (!text || !p.set)
                continue;
            switch (p.kind) {
            case Kind::Text:
                p.set(*text);
                break;
            case Kind::Integer:
                // Stored text is normalised before the setter sees it: "abc" as Integer arrives as
                // "0", and "4294967295" as Colour arrives as "-1".
                p.set(QString::number(parseInteger(*text)));
                break;
            case Kind::Colour:
                p.set(QString::number(parseColorRef(*text)));
                break;
            }
        }
        for (NamedValue& v : m_values) {
            // Without a stored text the current one goes through the same round trip, so
            // it reads back unchanged.
            const QString raw = m_backend->read(v.name).value_or(ScrambleValue(v.text, v.keyWord));
            v.text = UnscrambleValue(raw, v.keyWord);
        }
    }
    m_restored = true;
    m_savedSinceRestore = false;
    if (afterRestore)
        afterRestore();
}

bool FormStorage::save(bool destroying) {
    // Nothing is written before restore, so defaults never replace stored state; this counts as
    // success.
    if (!m_restored)
        return true;
    // Cleared so that lastError describes only this save.
    m_lastError.clear();
    bool ok = m_backend->beginWrite(m_lastError);
    if (ok) {
        // Writes version 0, which restore accepts.
        m_backend->write(kFormVersion, QStringLiteral("0"));
        savePlacement(*m_backend, destroying);
        for (const Property& p : m_properties)
            m_backend->write(p.key, p.get ? p.get() : QString());
        for (const NamedValue& v : m_values)
            m_backend->write(v.name, ScrambleValue(v.text, v.keyWord));
        ok = m_backend->commit(m_lastError);
    }
    if (ok)
        m_savedSinceRestore = true;
    // afterSave runs whether or not the save succeeded.
    if (afterSave)
        afterSave();
    return ok;
}

void FormStorage::restorePlacement(const Backend& backend) {
    if (!setPlacement)
        return;
    // Starts from the current placement, so fields without a stored key keep their values.
    FormPlacement placement = getPlacement ? getPlacement() : FormPlacement{};
    bool found = false;
    auto readInt = [&](const QString& key, int& target) {
        if (const std::optional<QString> text = backend.read(key)) {
            target = parseInteger(*text);
            found = true;
        }
    };
    // The key of the current screen size wins over the plain one.
    auto readFour = [&](const QString& key) -> std::optional<std::array<int, 4>> {
        // A screen-size key whose text does not parse falls back to the plain key; a malformed
        // plain key gives nothing.
        if (!placement.screenSize.isEmpty()) {
            if (const std::optional<QString> text =
                    backend.read(screenKey(key, placement.screenSize)))
                if (auto four = parseFour(*text))
                    return four;
        }
        if (const std::optional<QString> text = backend.read(key))
            return parseFour(*text);
        return std::nullopt;
    };

    readInt(kFlags, placement.flags);
    readInt(kShowCmd, placement.showCmd);
    readInt(kPixelsPerInch, placement.pixelsPerInch);
    if (const auto minMax = readFour(kMinMaxPos)) {
        placement.minPosition = QPoint((*minMax)[0], (*minMax)[1]);
        placement.maxPosition = QPoint((*minMax)[2], (*minMax)[3]);
        found = true;
    }
    if (const auto norm = readFour(kNormPos)) {
        const auto& [left, top, right, bottom] = *norm;
        // NormPos stores right and bottom, so "10,20,110,220" gives a 100×200 rectangle at
        // (10,20).
        placement.normalRect = QRect(QPoint(left, top), QSize(right - left, bottom - top));
        found = true;
    }
    // setPlacement runs only when some key was found, so an empty store leaves the placement
    // unchanged.
    if (found)
        setPlacement(placement);
}

void FormStorage::savePlacement(Backend& backend, bool destroying) {
    if (!getPlacement)
        return;
    const FormPlacement p = getPlacement();
    const QString minMax =
        formatFour(p.minPosition.x(), p.minPosition.y(), p.maxPosition.x(), p.maxPosition.y());
    const QRect& r = p.normalRect;
    // This is the inverse of restore's conversion: right = x + width and bottom = y + height.
    const QString norm = formatFour(r.x(), r.y(), r.x() + r.width(), r.y() + r.height());

    backend.write(kFlags, QString::number(p.flags));
    backend.write(kShowCmd, QString::number(p.showCmd));
    backend.write(kPixelsPerInch, QString::number(p.pixelsPerInch));
    backend.write(kMinMaxPos, minMax);
    // Written under both names, so a later restore on a screen of another size still finds the
    // plain one.
    if (!p.screenSize.isEmpty())
        backend.write(screenKey(kMinMaxPos, p.screenSize), minMax);
    backend.write(kNormPos, norm);
    if (!p.screenSize.isEmpty())
        backend.write(screenKey(kNormPos, p.screenSize), norm);
    backend.write(kVisible, destroying ? QStringLiteral("1") : QStringLiteral("0"));
}

bool FormStorage::restored() const {
    return m_restored;
}

bool FormStorage::savedSinceRestore() const {
    return m_savedSinceRestore;
}

QString FormStorage::lastError() const {
    return m_lastError;
}
