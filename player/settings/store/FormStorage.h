#pragma once
// Persistence of one window's settings: its placement, a list of control properties and a
// few scrambled named values, kept either in a section of an INI file or under a key of the
// registry store. The window supplies every value through callbacks, so this class needs no
// widgets. Used on the GUI thread only.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

// Window placement as stored: show command 0 hidden, 1 normal, 2 minimised, 3 maximised.
struct FormPlacement {
    int flags = 0;
    int showCmd = 0;
    int pixelsPerInch = 96;
    QPoint minPosition{-1, -1}; // -1,-1: none known
    QPoint maxPosition{-1, -1};
    QRect normalRect; // stored as left, top, right, bottom (right/bottom exclusive)
    QSize screenSize; // names the screen-specific keys; empty: plain keys only
};

class FormStorage {
public:
    enum class Kind {
        Text,    // written as it is (quoted when it is itself quoted), read trimmed
        Integer, // decimal; a stored text that does not parse reads as 0
        Colour,  // decimal of the red-low 32-bit value; a text that does not parse is black
    };

    // Integer and colour setters always receive normalised decimal text.
    struct Property {
        QString key;
        Kind kind = Kind::Text;
        std::function<QString()> get;
        std::function<void(const QString&)> set;
    };

    static FormStorage forIniSection(QString iniPath, QString section);
    // registryFile empty: the registry store's default file.
    static FormStorage forRegistryKey(QString keyPath, QString registryFile = {});
    // "HKEY_CURRENT_USER\Software\Tuvo_DVD\Maim", the main window's record.
    static QString mainWindowRegistryKey();

    FormStorage(FormStorage&&) noexcept;
    FormStorage& operator=(FormStorage&&) noexcept;
    ~FormStorage();

    // Properties are written and read in the order they are added.
    void addProperty(QString key, Kind kind, std::function<QString()> get,
                     std::function<void(const QString&)> set);
    QStringList propertyKeys() const;

    // A named value written scrambled with its key word; initial is its text until a restore.
    void addValue(QString name, QString keyWord, QString initial = {});
    QString value(const QString& name) const; // empty for an unknown name
    void setValue(const QString& name, const QString& text);

    // Unset getPlacement: no placement keys are written. setPlacement is called only when
    // the file holds at least one placement key.
    std::function<FormPlacement()> getPlacement;
    std::function<void(const FormPlacement&)> setPlacement;
    std::function<void()> afterRestore;
    std::function<void()> afterSave;

    // A missing file or key leaves the control as it is.
    void restore();
    // Skipped (true) while no restore has happened. "Visible" is written "1" only when the
    // window is being destroyed. False with lastError() when the file could not be read or
    // written; the file is then left as it was.
    bool save(bool destroying = false);

    bool restored() const;
    bool savedSinceRestore() const;
    QString lastError() const;

private:
    class Backend;
    class IniBackend;
    class RegistryBackend;
    explicit FormStorage(std::unique_ptr<Backend> backend);

    struct NamedValue {
        QString name;
        QString keyWord;
        QString text;
    };

    void restorePlacement(const Backend& backend);
    void savePlacement(Backend& backend, bool destroying);

    std::unique_ptr<Backend> m_backend;
    std::vector<Property> m_properties;
    std::vector<NamedValue> m_values;
    bool m_restored = false;
    bool m_savedSinceRestore = false;
    QString m_lastError;
};
