#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// Lets one copy of the program run per user. The first copy holds a lock file and,
// once its window is up, listens on a local socket; a later copy finds the lock
// taken, asks the first one through the socket to bring its window forward, and ends.
class CSingleInstance : public QObject {
    Q_OBJECT

public:
    // `name` is the program's base name; the lock and the socket are per user, side
    // by side in the user's runtime folder.
    explicit CSingleInstance(const QString& name, QObject* parent = nullptr);
    ~CSingleInstance() override;

    // True when this is the first copy (the lock is now held until this object goes).
    bool Acquire();
    // The first copy, once its window exists: from now on later copies reach it.
    bool Listen(std::function<void()> raiseWindow);
    // A later copy: asks the first to raise its window. False when none listens yet.
    bool AskFirstToRaise(int timeoutMs = 1000);

private:
    QString lockPath_;
    QString serverName_; // the socket's full path
    std::unique_ptr<QLockFile> lock_;
    QLocalServer server_;
    std::function<void()> raiseWindow_;
};
