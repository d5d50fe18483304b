// One editor per user session: a running editor listens on a local socket; a second start
// asks it to restore its window and ends.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QLocalServer;

class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QObject *parent = nullptr);
    ~SingleInstance() override;

    // The socket every editor of this session uses ($XDG_RUNTIME_DIR, else the temp folder).
    static QString SocketPath();
    // Asks a running editor to restore itself; true when one answered.
    static bool HandOverToRunningInstance(int timeoutMs = 1000);
    // Starts listening; `restore` runs for every later start.
    bool Listen(std::function<void()> restore);

private:
    QLocalServer *server_ = nullptr;
    std::function<void()> restore_;
};
