#pragma once

#include "HistoryTable.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <thread>

// Keeps a history table in step with its file. A file is first read on a thread of its
// own, so that a file of 100,000 rows never holds up the window; after that each Poll
// takes the rows added since, and a file that was replaced or cut short is read again.
class CHistoryFollower : public QObject {
    Q_OBJECT

public:
    // Above this many new bytes a poll reads the whole file again in the background.
    static constexpr qint64 kLargestPollBytes = 4 << 20;

    explicit CHistoryFollower(QObject* parent = nullptr);
    ~CHistoryFollower() override;

    // Starts reading path from its beginning; the table stays empty until it is read.
    void Open(const QString& path);
    // Takes what was added to the file since it was last read.
    void Poll();

    const QString& Path() const { return path_; }
    const HistoryTable& Table() const { return *table_; }
    bool Loading() const { return job_ != nullptr; }
    bool FileExists() const { return exists_; }
    // Bytes at the end of the file after its last line end: a row still being written,
    // or a last line without its line end.
    qint64 UnfinishedBytes() const { return size_ - lineEnd_; }

signals:
    // A new table: the file was read from its beginning (or not found).
    void tableReplaced();
    // Rows were added to the table.
    void rowsAdded();

private:
    struct Job;
    void StartJob();
    void FinishJob();
    static void Read(Job* job);

    QString path_;
    std::unique_ptr<HistoryTable> table_;
    qint64 bytesRead_ = 0;
    qint64 size_ = 0;    // the file's size when last looked at
    qint64 lineEnd_ = 0; // bytes up to the last line end read
    quint64 fileId_ = 0; // the inode read
    bool exists_ = false;
    std::shared_ptr<Job> job_;
    std::thread worker_;
};
