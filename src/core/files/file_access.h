#pragma once

#include "result.h"

#include <QByteArray>
#include <QSaveFile>
#include <QString>
#include <initializer_list>

namespace nomispot {

// Why a file was not read: the reason in words, and whether nothing is there at all.
struct FileReadError {
    QString path;
    QString reason; // "No such file or directory", "it is a pipe, not a file", ...
    bool missing = false;

    // "Cannot read <what> <path>: <reason>", e.g. what = "the registry list".
    Failure failure(const QString& what) const;
};

// Checks that path (after symbolic links) is a regular file that can be opened for reading. A
// folder, pipe, socket or device is refused before it is opened, so nothing blocks.
Result<Done, FileReadError> checkRegularFile(const QString& path);

// The whole of the regular file at path, refused when it holds more than maxBytes: a file named
// by the user or the environment may be anything, and is never read without end.
Result<QByteArray, FileReadError> readRegularFile(const QString& path, qint64 maxBytes);

// The same for an entry of the program's own (a cache, a saved list), which is never followed
// through a symbolic link: a link there is refused ("it is a link, not a file") like a pipe.
Result<Done, FileReadError> checkOwnFile(const QString& path);
Result<QByteArray, FileReadError> readOwnFile(const QString& path, qint64 maxBytes);

// A file written whole in place of path, through a temporary file that replaces it only once
// commit() has every byte on the disk. A writer that is not committed leaves the file that was
// there as it was, and no new file behind. Failures name the file and the system's reason.
class WholeFileWriter {
public:
    // Followed: a symbolic link at path is written through, as the user named it. Own: an entry of
    // the program's own (a cache, a saved list): whatever is in its place that is not a regular
    // file (a link, a pipe, a device node) is removed first, never written through; a folder
    // there is refused.
    enum class Entry { Followed, Own };

    WholeFileWriter(const QString& path, Entry entry);
    ~WholeFileWriter();
    WholeFileWriter(const WholeFileWriter&) = delete;
    WholeFileWriter& operator=(const WholeFileWriter&) = delete;

    Status open();
    Status write(QByteArrayView bytes);
    // Writes over bytes written before, at offset; the next write() goes on at the end.
    Status writeAt(qint64 offset, QByteArrayView bytes);
    Status commit();

private:
    Failure failed(const QString& reason) const;

    QString m_path;
    Entry m_entry;
    QSaveFile m_file;
};

// Writes bytes as the whole new content of path (WholeFileWriter, a link followed).
Status writeFileWhole(const QString& path, const QByteArray& bytes);

// The same for an entry of the program's own (WholeFileWriter::Entry::Own), in parts.
Status writeOwnFile(const QString& path, std::initializer_list<QByteArrayView> parts);

// Appends bytes to the file at path all or nothing, on the disk when it returns: when a write or
// the sync after it fails, the file is cut back to its length before, and the Failure names the
// file and the system's reason.
Status appendWhole(const QString& path, const QByteArray& bytes);
// The same for the open regular file fd, named name in the message ("the results"); Written:
// handed to the system, not waited for on the disk.
enum class Durability { Written, OnDisk };
Status appendWhole(int fd, const QString& name, QByteArrayView bytes, Durability durability);

} // namespace nomispot
