/*
 * Keeps a table in step with a growing file. Open and a changed file start a Job on a worker
 * thread, which reads from offset 0 up to the size seen at start. A queued call then moves its
 * results into the members on the object's thread. While job_ is set, Poll does nothing; otherwise
 * it compares the file's inode and size with those last read, and either appends the new bytes in
 * place with pread or starts a new job.
 */
#include "HistoryFollower.h"

#include "RegularFiles.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kChunkBytes = 1 << 20;

struct FileState {
    bool exists = false;
    qint64 size = 0;
    quint64 id = 0;
};

// A missing path or a non-regular file gives exists false with size and id 0.
FileState StateOf(const QString& path)
{
    struct stat st {};
    FileState state;
    if (::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode)) {
        state.exists = true;
        state.size = st.st_size;
        state.id = quint64(st.st_ino);
    }
    return state;
}

// Reads from `offset` to the end into table; the bytes read, and where the last line end was.
qint64 ReadInto(int fd, qint64 offset, qint64 limit, HistoryTable& table, qint64* lineEnd,
                const std::atomic<bool>* cancel)
{
    std::string chunk(kChunkBytes, '\0');
    qint64 at = offset;
    // Cancellation is only seen between chunks.
    while (at < limit && !(cancel && *cancel)) {
        const size_t want = size_t(std::min<qint64>(qint64(kChunkBytes), limit - at));
        const ssize_t n = ::pread(fd, chunk.data(), want, off_t(at));
        if (n < 0 && errno == EINTR) continue;
        // Zero means the file ended before limit, for example because it shrank; reading stops on
        // errors too.
        if (n <= 0) break;
        const std::string_view piece(chunk.data(), size_t(n));
        const size_t lastEnd = piece.rfind('\n');
        // The offset is absolute and moves only when this chunk holds a line end.
        if (lastEnd != std::string_view::npos) *lineEnd = at + qint64(lastEnd) + 1;
        at += n;
        if (!table.Feed(piece)) break;
    }
    // The count includes the chunk whose Feed returned false.
    return at - offset;
}

} // namespace

// Held by a shared_ptr in both job_ and the worker, so a replaced job lives until its thread is
// done with it.
struct CHistoryFollower::Job {
    QString path;
    std::atomic<bool> cancel{false};
    HistoryTable table;
    FileState state;
    qint64 bytesRead = 0;
    qint64 lineEnd = 0;
};

CHistoryFollower::CHistoryFollower(QObject* parent) : QObject(parent), table_(std::make_unique<HistoryTable>()) {}

CHistoryFollower::~CHistoryFollower()
{
    // The worker is told to stop and is waited for, so it never outlives the object.
    if (job_) job_->cancel = true;
    if (worker_.joinable()) worker_.join();
}

void CHistoryFollower::Open(const QString& path)
{
    path_ = path;
    StartJob();
}

void CHistoryFollower::StartJob()
{
    // Only one worker exists at a time; a superseded job's queued finish then fails the check
    // below.
    if (job_) job_->cancel = true;
    if (worker_.joinable()) worker_.join();
    job_ = std::make_shared<Job>();
    job_->path = path_;
    std::shared_ptr<Job> job = job_;
    worker_ = std::thread([this, job] {
        Read(job.get());
        // handed to the window's thread; dropped there when this object is gone
        QMetaObject::invokeMethod(
            this,
            [this, job] {
                // Results of a job no longer current are dropped.
                if (job == job_) FinishJob();
            },
            Qt::QueuedConnection);
    });
}

void CHistoryFollower::Read(Job* job)
{
    job->state = StateOf(job->path);
    if (!job->state.exists) return;
    const int fd = regularfiles::OpenRegularFile(QFile::encodeName(job->path).constData(), O_RDONLY);
    if (fd < 0) {
        job->state.exists = false;
        return;
    }
    // Reading stops at the size seen by stat; anything written later is left for Poll.
    job->bytesRead = ReadInto(fd, 0, job->state.size, job->table, &job->lineEnd, &job->cancel);
    ::close(fd);
}

void CHistoryFollower::FinishJob()
{
    // The worker has already posted this call, so the join only waits for it to exit.
    if (worker_.joinable()) worker_.join();
    table_ = std::make_unique<HistoryTable>(std::move(job_->table));
    exists_ = job_->state.exists;
    fileId_ = job_->state.id;
    bytesRead_ = job_->bytesRead;
    size_ = job_->state.size;
    lineEnd_ = job_->lineEnd;
    job_.reset();
    emit tableReplaced();
}

void CHistoryFollower::Poll()
{
    if (job_ || path_.isEmpty()) return;
    const FileState state = StateOf(path_);
    // a file replaced or cut short is read anew; a damaged one only once it changes
    if (state.exists != exists_ || state.id != fileId_ || state.size < size_ ||
        (!table_->Failed() && state.size - bytesRead_ > kLargestPollBytes)) {
        StartJob();
        return;
    }
    // Updated even when nothing is read, so UnfinishedBytes reflects the current size.
    size_ = state.size;
    if (!state.exists || state.size == bytesRead_ || table_->Failed()) return;
    const int fd = regularfiles::OpenRegularFile(QFile::encodeName(path_).constData(), O_RDONLY);
    if (fd < 0) return;
    const size_t rowsBefore = table_->RowCount();
    bytesRead_ += ReadInto(fd, bytesRead_, state.size, *table_, &lineEnd_, nullptr);
    ::close(fd);
    // A table that failed is reported too, even if no rows were added.
    if (table_->RowCount() != rowsBefore || table_->Failed()) emit rowsAdded();
}
