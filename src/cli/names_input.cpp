/*
 * Hands out the names to check, first the arguments and then a --file or standard input, in slices
 * as they are asked for, and counts them ahead where a regular file allows. NamesStream opens
 * itself on the first next(): it feeds each argument to the reader as its own source, then opens
 * the device and reads it 64 KB at a time, splitting each chunk's text into a queue that next()
 * drains. countNames runs a separate reader over the same sources and throws the text away. For
 * standard input it then winds the descriptor back, so the stream still reads from where the input
 * stood.
 */
#include "names_input.h"

#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>

namespace nomispot::cli {

namespace {

// The size of each read in readChunk, so the queue grows by at most one chunk's names beyond the
// slice asked for.
constexpr qint64 kChunkBytes = 64 * 1024;

// Feeds the arguments to reader, one source each.
Status readArguments(const QStringList& names, NamesReader& reader) {
    for (qsizetype i = 0; i < names.size(); ++i) {
        // Each argument is a separate source named by its 1-based position, so a refusal can point
        // at, say, "argument 2".
        reader.beginSource(QStringLiteral("argument %1").arg(i + 1), false);
        if (Result<NamesReader::Step> step = reader.take(names[i]); !step)
            return step.error();
        // An error in taking or finishing any argument stops here, before later arguments are
        // read.
        if (Result<NamesReader::Step> step = reader.finishSource(); !step)
            return step.error();
    }
    return Done{};
}

} // namespace

NamesStream::NamesStream(const CliOptions& options, std::FILE* input)
    : m_options(options), m_input(input) {}

Status NamesStream::open() {
    // Set before anything can fail, so next() calls open() at most once.
    m_opened = true;
    if (Status arguments = readArguments(m_options.names, m_reader); !arguments)
        return arguments;
    // The arguments' names are queued before any file or input is opened, so they come out first.
    queueText();
    if (!m_options.namesFile.isEmpty()) {
        m_where = m_options.namesFile;
        m_device.setFileName(m_options.namesFile);
        if (!m_device.open(QIODevice::ReadOnly))
            return Failure{QStringLiteral("Cannot read %1: %2")
                               .arg(m_options.namesFile, m_device.errorString())};
    } else if (m_options.names.isEmpty()) {
        // Standard input is read only when there is neither a --file nor any argument.
        m_where = QStringLiteral("standard input");
        if (!m_device.open(m_input, QIODevice::ReadOnly))
            return Failure{
                QStringLiteral("Cannot read standard input: %1").arg(m_device.errorString())};
    } else {
        // Setting m_ended keeps next() from calling readChunk when there is no device to read.
        m_ended = true; // the arguments alone
        return Done{};
    }
    // All of the device's lines form one source named by m_where, fed chunk by chunk in readChunk.
    m_reader.beginSource(m_where, true);
    return Done{};
}

void NamesStream::queueText() {
    // The reader's accepted text is split on single spaces, with empty pieces dropped, and each
    // piece is queued as one name.
    const QString text = m_reader.takeText();
    if (text.isEmpty())
        return;
    for (const QStringView name : QStringView(text).split(u' ', Qt::SkipEmptyParts))
        m_queue.emplace_back(name.toString());
}

Result<bool> NamesStream::readChunk() {
    // Uninitialized avoids zero-filling 64 KB on every call; only the first got bytes are passed
    // on.
    QByteArray chunk(kChunkBytes, Qt::Uninitialized);
    const qint64 got = m_device.read(chunk.data(), kChunkBytes);
    if (got < 0)
        return Failure{QStringLiteral("Cannot read %1: %2").arg(m_where, m_device.errorString())};
    const Result<NamesReader::Step> step =
        got == 0 ? m_reader.finishUtf8() : m_reader.takeUtf8(QByteArrayView(chunk).first(got));
    if (!step)
        return step.error();
    queueText();
    m_ended = got == 0;
    return !m_ended;
}

Result<QStringList> NamesStream::next(qint64 count) {
    if (!m_opened)
        if (Status opened = open(); !opened)
            return opened.error();
    // A chunk holding only skipped lines adds no names, so several chunks may be read for one
    // call. A count of zero or less reads nothing.
    while (static_cast<qint64>(m_queue.size()) < count && !m_ended) {
        const Result<bool> more = readChunk();
        if (!more)
            return more.error();
    }
    QStringList names;
    // For example, a count of 100 with 30 names left after the end returns 30, and the call after
    // that returns an empty list.
    while (!m_queue.empty() && names.size() < count) {
        names << std::move(m_queue.front());
        m_queue.pop_front();
    }
    return names;
}

namespace {

// Counts the names of device's lines into reader; only the count is kept.
Status countLines(QIODevice& device, const QString& where, NamesReader& reader) {
    // The callback discards the text and the skipped lines after each step, so memory stays flat
    // while only nameCount grows.
    const Result<NamesReader::Step> step = readNamesFrom(device, where, reader, [](NamesReader& r) {
        (void)r.takeText();
        (void)r.takeSkipped();
        return true;
    });
    if (!step)
        return step.error();
    return Done{};
}

// Standard input redirected from a regular file is counted as --file is, then wound back.
std::optional<qint64> countRegularInput(std::FILE* input) {
    const int fd = ::fileno(input);
    struct stat info {};
    // Only a regular file can be read twice; a pipe or a terminal gives nullopt and the count
    // stays unknown.
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    // The current offset is saved rather than 0, so the stream later starts where standard input
    // stood.
    const off_t start = ::lseek(fd, 0, SEEK_CUR);
    if (start < 0)
        return std::nullopt;
    QFile file;
    // DontCloseHandle keeps the descriptor open for the stream; close() below drops only the
    // QFile.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return std::nullopt;
    NamesReader reader(-1, NamesReader::BadLines::Skip);
    const Status counted = countLines(file, QStringLiteral("standard input"), reader);
    file.close();
    // Its faults are said when the list is read.
    if (::lseek(fd, start, SEEK_SET) != start || !counted)
        return std::nullopt;
    return reader.nameCount();
}

} // namespace

Result<std::optional<qint64>> countNames(const CliOptions& options, std::FILE* input) {
    // With neither --file nor arguments, the names come from standard input.
    if (options.namesFile.isEmpty() && options.names.isEmpty())
        return countRegularInput(input);
    // A --file that is missing or not a regular file is not counted. A missing one is reported
    // later by NamesStream::open.
    if (!options.namesFile.isEmpty() && !QFileInfo(options.namesFile).isFile())
        return std::optional<qint64>();
    NamesReader reader(-1, NamesReader::BadLines::Skip);
    // Unlike the standard input case, a refused argument or a --file fault is returned as an error
    // here.
    if (Status arguments = readArguments(options.names, reader); !arguments)
        return arguments.error();
    if (!options.namesFile.isEmpty()) {
        QFile file(options.namesFile);
        if (!file.open(QIODevice::ReadOnly))
            return Failure{
                QStringLiteral("Cannot read %1: %2").arg(options.namesFile, file.errorString())};
        if (Status counted = countLines(file, options.namesFile, reader); !counted)
            return counted.error();
    }
    return std::optional<qint64>(reader.nameCount());
}

} // namespace nomispot::cli
