/*
 * A new start should try HandOverToRunningInstance first and call Listen only when that returns
 * false, because Listen removes whatever socket lies at the shared path, even one still in use.
 */
#include "SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <unistd.h>

namespace {
constexpr char kRestore[] = "SC_RESTORE\n";
}

SingleInstance::SingleInstance(QObject *parent) : QObject(parent) {}

SingleInstance::~SingleInstance() {
    if (server_)
        server_->close();
}

QString SingleInstance::SocketPath() {
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::tempPath();
    // The user id keeps users apart when the path falls back to a shared temp folder.
    return QDir(folder).filePath(QStringLiteral("roomwright-%1.socket").arg(getuid()));
}

bool SingleInstance::HandOverToRunningInstance(int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(SocketPath());
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(kRestore);
    socket.flush();
    // The caller may end right after this, so the bytes have to leave before the socket closes.
    socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::Listen(std::function<void()> restore) {
    restore_ = std::move(restore);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left by an editor that crashed answers nobody: take it over.
    QLocalServer::removeServer(SocketPath());
    if (!server_->listen(SocketPath()))
        return false;
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *client = server_->nextPendingConnection()) {
            auto take = [this, client] {
                if (client->readAll().contains("SC_RESTORE") && restore_)
                    restore_();
            };
            connect(client, &QLocalSocket::readyRead, this, take);
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            // Data may have come before readyRead was connected. A second run of `take` does no
            // harm, since readAll has already emptied the buffer.
            if (client->bytesAvailable() > 0)
                take();
        }
    });
    return true;
}
