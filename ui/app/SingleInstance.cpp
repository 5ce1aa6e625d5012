#include "SingleInstance.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

#include <unistd.h>

namespace {

const char kRaiseRequest[] = "raise\n";

} // namespace

CSingleInstance::CSingleInstance(const QString& name, QObject* parent) : QObject(parent)
{
    // Both in one per-user folder: a socket named without a folder would land in
    // TMPDIR, which other sessions of the same user may see differently.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = QDir::tempPath();
    const QString base = QDir(folder).filePath(name + QLatin1Char('-') + QString::number(::getuid()));
    lockPath_ = base + QStringLiteral(".lock");
    serverName_ = base + QStringLiteral(".socket");
}

CSingleInstance::~CSingleInstance() { server_.close(); }

bool CSingleInstance::Acquire()
{
    lock_ = std::make_unique<QLockFile>(lockPath_);
    // a lock left by a copy that crashed is taken over (QLockFile checks its process)
    if (lock_->tryLock(0)) return true;
    lock_.reset();
    return false;
}

bool CSingleInstance::Listen(std::function<void()> raiseWindow)
{
    raiseWindow_ = std::move(raiseWindow);
    QLocalServer::removeServer(serverName_); // a socket left by a crashed copy
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(serverName_)) return false;
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // only the one request is understood; anything else is dropped
                if (socket->readAll().startsWith(kRaiseRequest) && raiseWindow_) raiseWindow_();
                socket->disconnectFromServer();
            });
        }
    });
    return true;
}

bool CSingleInstance::AskFirstToRaise(int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(serverName_);
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write(kRaiseRequest);
    const bool sent = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    return sent;
}
