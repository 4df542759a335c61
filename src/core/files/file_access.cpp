#include "files/file_access.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSaveFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace nomispot {

namespace {

FileReadError systemError(const QString& path, int error) {
    // A path through a file, like a path to nothing, names no file at all.
    return {path, qt_error_string(error), error == ENOENT || error == ENOTDIR};
}

QString notRegularReason(mode_t mode) {
    if (S_ISDIR(mode))
        return QStringLiteral("it is a folder, not a file");
    if (S_ISFIFO(mode))
        return QStringLiteral("it is a pipe, not a file");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("it is a device, not a file");
    if (S_ISSOCK(mode))
        return QStringLiteral("it is a socket, not a file");
    return QStringLiteral("it is not a regular file");
}

// An open file descriptor, closed by its owner.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    Descriptor(Descriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor& operator=(Descriptor&&) = delete;
    ~Descriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Whether a path is followed through symbolic links: a file the user names may be one; an
// entry of the program's own (a cache, a saved list) must be a file itself.
enum class Links { Followed, Refused };

// Opens path for reading when it is a regular file. The kind is checked before opening, since
// opening a pipe waits for a writer and opening some devices acts on them, and again after, in
// case the path changed in between; the open itself never waits.
Result<Descriptor, FileReadError> openRegularFile(const QString& path,
                                                  Links links = Links::Followed) {
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if ((links == Links::Followed ? ::stat(name.constData(), &info)
                                  : ::lstat(name.constData(), &info)) != 0) {
        const int error = errno;
        return systemError(path, error);
    }
    if (S_ISLNK(info.st_mode))
        return FileReadError{path, QStringLiteral("it is a link, not a file")};
    if (!S_ISREG(info.st_mode))
        return FileReadError{path, notRegularReason(info.st_mode)};
    Descriptor fd(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC |
                                               (links == Links::Refused ? O_NOFOLLOW : 0)));
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0) {
        const int error = errno;
        return systemError(path, error);
    }
    if (!S_ISREG(info.st_mode))
        return FileReadError{path, notRegularReason(info.st_mode)};
    return fd;
}

} // namespace

Failure FileReadError::failure(const QString& what) const {
    return Failure{
        QStringLiteral("Cannot read %1 %2: %3").arg(what, QDir::toNativeSeparators(path), reason)};
}

Result<Done, FileReadError> checkRegularFile(const QString& path) {
    Result<Descriptor, FileReadError> opened = openRegularFile(path);
    if (!opened)
        return opened.error();
    return Done{};
}

namespace {

Result<QByteArray, FileReadError> readFrom(const Descriptor& opened, const QString& path,
                                           qint64 maxBytes) {
    const int fd = opened.get();

    // One byte past the limit tells a file that is too large; the size the system reports is
    // not trusted, since a file may grow while it is read.
    constexpr qint64 kChunk = 64 * 1024;
    QByteArray bytes;
    while (bytes.size() <= maxBytes) {
        const qsizetype start = bytes.size();
        bytes.resize(start + qMin(kChunk, maxBytes + 1 - start));
        const ssize_t got = ::read(fd, bytes.data() + start, std::size_t(bytes.size() - start));
        if (got < 0) {
            const int error = errno;
            bytes.resize(start);
            if (error == EINTR)
                continue;
            return systemError(path, error);
        }
        bytes.resize(start + got);
        if (got == 0)
            break;
    }
    if (bytes.size() > maxBytes)
        return FileReadError{path, QStringLiteral("it is larger than %1")
                                       .arg(QLocale::c().formattedDataSize(maxBytes, 0))};
    return bytes;
}

} // namespace

Result<QByteArray, FileReadError> readRegularFile(const QString& path, qint64 maxBytes) {
    Result<Descriptor, FileReadError> opened = openRegularFile(path);
    if (!opened)
        return opened.error();
    return readFrom(*opened, path, maxBytes);
}

Result<Done, FileReadError> checkOwnFile(const QString& path) {
    Result<Descriptor, FileReadError> opened = openRegularFile(path, Links::Refused);
    if (!opened)
        return opened.error();
    return Done{};
}

Result<QByteArray, FileReadError> readOwnFile(const QString& path, qint64 maxBytes) {
    Result<Descriptor, FileReadError> opened = openRegularFile(path, Links::Refused);
    if (!opened)
        return opened.error();
    return readFrom(*opened, path, maxBytes);
}

WholeFileWriter::WholeFileWriter(const QString& path, Entry entry)
    : m_path(path), m_entry(entry), m_file(path) {}

WholeFileWriter::~WholeFileWriter() = default;

Failure WholeFileWriter::failed(const QString& reason) const {
    return Failure{
        QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(m_path), reason)};
}

Status WholeFileWriter::open() {
    if (m_entry == Entry::Own) {
        // A link, pipe or device in the file's place is taken away, never written through.
        const QByteArray name = QFile::encodeName(m_path);
        struct stat info {};
        if (::lstat(name.constData(), &info) == 0 && !S_ISREG(info.st_mode)) {
            if (S_ISDIR(info.st_mode))
                return failed(notRegularReason(info.st_mode));
            if (::unlink(name.constData()) != 0 && errno != ENOENT)
                return failed(qt_error_string(errno));
        }
    }
    // Unbuffered, so that a full disk fails the write that meets it instead of a flush inside
    // commit(). A QSaveFile that is not committed removes its temporary file when it goes.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return failed(m_file.errorString());
    return Done{};
}

Status WholeFileWriter::write(QByteArrayView bytes) {
    for (qsizetype done = 0; done < bytes.size();) {
        const qint64 written = m_file.write(bytes.data() + done, bytes.size() - done);
        if (written <= 0)
            return failed(m_file.errorString());
        done += written;
    }
    return Done{};
}

Status WholeFileWriter::writeAt(qint64 offset, QByteArrayView bytes) {
    const qint64 end = m_file.pos();
    if (!m_file.seek(offset))
        return failed(m_file.errorString());
    if (Status written = write(bytes); !written)
        return written;
    if (!m_file.seek(end))
        return failed(m_file.errorString());
    return Done{};
}

Status WholeFileWriter::commit() {
    if (!m_file.flush())
        return failed(m_file.errorString());
    // On the disk before it replaces the old file: commit() does not report a failed sync.
    if (::fsync(m_file.handle()) != 0)
        return failed(qt_error_string(errno));
    if (!m_file.commit())
        return failed(m_file.errorString());
    return Done{};
}

namespace {

Status writeWhole(const QString& path, WholeFileWriter::Entry entry,
                  std::initializer_list<QByteArrayView> parts) {
    WholeFileWriter writer(path, entry);
    if (Status opened = writer.open(); !opened)
        return opened;
    for (const QByteArrayView bytes : parts)
        if (Status written = writer.write(bytes); !written)
            return written;
    return writer.commit();
}

} // namespace

Status writeFileWhole(const QString& path, const QByteArray& bytes) {
    return writeWhole(path, WholeFileWriter::Entry::Followed, {QByteArrayView(bytes)});
}

Status writeOwnFile(const QString& path, std::initializer_list<QByteArrayView> parts) {
    return writeWhole(path, WholeFileWriter::Entry::Own, parts);
}

Status appendWhole(int fd, const QString& name, QByteArrayView bytes, Durability durability) {
    const auto failed = [&name](const QString& reason) {
        return Failure{QStringLiteral("Cannot write %1: %2").arg(name, reason)};
    };
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return failed(qt_error_string(errno));
    const off_t start = info.st_size;
    QString reason;
    for (qsizetype done = 0; done < bytes.size() && reason.isEmpty();) {
        const ssize_t written =
            ::write(fd, bytes.data() + done, static_cast<std::size_t>(bytes.size() - done));
        if (written > 0)
            done += written;
        else if (written < 0 && errno != EINTR)
            reason = qt_error_string(errno);
        else if (written == 0)
            reason = qt_error_string(ENOSPC);
    }
    if (reason.isEmpty() && durability == Durability::OnDisk && ::fsync(fd) != 0)
        reason = qt_error_string(errno);
    if (reason.isEmpty())
        return Done{};
    // What reached the file is taken back, so that it never ends in part of the bytes.
    if (::ftruncate(fd, start) != 0 || ::lseek(fd, start, SEEK_SET) < 0 || ::fsync(fd) != 0)
        reason += QStringLiteral("; its last %1 bytes may be incomplete").arg(bytes.size());
    return failed(reason);
}

Status appendWhole(const QString& path, const QByteArray& bytes) {
    const Descriptor fd(::open(QFile::encodeName(path).constData(),
                               O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
    if (fd.get() < 0)
        return Failure{QStringLiteral("Cannot write %1: %2")
                           .arg(QDir::toNativeSeparators(path), qt_error_string(errno))};
    return appendWhole(fd.get(), QDir::toNativeSeparators(path), bytes, Durability::OnDisk);
}

} // namespace nomispot
