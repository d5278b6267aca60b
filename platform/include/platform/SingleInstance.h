#pragma once
// The single-instance channel: a local socket named "OnlyOne" + the first 20 characters of
// the application title, in the user's runtime folder (private to the user). The running
// instance listens; a second start connects and sends message 1066 carrying a path.
#include <QObject>
#include <QString>

class QLocalServer;

namespace platform {

constexpr int WM_HANDOVER = 1066; // WM_USER + 42
constexpr int HandoverPathLimit = 255; // longer paths travel as an empty text

class InstanceChannel : public QObject {
    Q_OBJECT
public:
    explicit InstanceChannel(const QString& applicationTitle, QObject* parent = nullptr);
    ~InstanceChannel() override;

    static QString atomName(const QString& applicationTitle); // "OnlyOne" + left(title, 20)
    QString serverPath() const;

    // True when another live instance holds the name. Otherwise this object takes the
    // name (a stale one left by a killed instance is removed first) and returns false.
    bool anotherInstanceRuns();
    // Delivers message 1066 with the path (empty when longer than the limit) to the running
    // instance and waits until it was written. False when no instance answers.
    bool sendHandover(const QString& path, int timeoutMs = 3000);
    bool isListening() const;
    void release(); // gives the name up (closing the main window)

signals:
    void messageReceived(int message, const QString& path);

private:
    void onNewConnection();
    QString m_name;
    QLocalServer* m_server = nullptr;
};

} // namespace platform
