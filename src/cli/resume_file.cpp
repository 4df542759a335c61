/*
 * Reads a results file that is being resumed, notes which domains it already holds and which were
 * cancelled, and rewrites it when cancelled rows get new results. open() settles the format. A
 * missing or empty file takes it from --format or the file's extension; otherwise the first line
 * must be the csv header or a JSON Lines row. Every later row is then parsed, and a last row cut
 * short is truncated away. Domains are kept as 64-bit hashes in two sorted vectors, searched by
 * isDone and isCancelled. replaceRows copies the file through a WholeFileWriter, swaps each
 * cancelled row for its replacement and leaves both vectors sorted.
 */
#include "resume_file.h"

#include "files/file_access.h"
#include "results/result_formats.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace nomispot::cli {

namespace {

// A row whose state is not_checked and whose reason is cancelled is treated as cancelled, and its
// domain is checked again.
const QString kCancelled = QStringLiteral("cancelled");
const QString kNotChecked = QStringLiteral("not_checked");

// Both lists are sorted, so a JSON object must have exactly the csv columns as keys, in any order.
QStringList jsonFieldNames() {
    QStringList names = csvHeader().split(u',');
    names.sort();
    return names;
}

// Requires sorted ascending input, which open and replaceRows both leave behind.
bool contains(const std::vector<std::uint64_t>& sorted, std::uint64_t key) {
    return std::binary_search(sorted.begin(), sorted.end(), key);
}

// One row of a results file as it stands in the file.
struct Record {
    // Kept with its line end, so bytes.size() tells how far back the row began when it has to be
    // truncated.
    QByteArray bytes;      // with its line end
    bool complete = false; // false when the file ends inside it
    // Physical lines, more than one for a csv field with embedded line breaks; this is what
    // advances lineNumber in open.
    qint64 lines = 0;

    // Without its line end (LF, or CRLF as a spreadsheet saves it).
    QByteArray text() const {
        // chopped(1) removes the LF; a row without a line end is returned as it is.
        QByteArray row = complete ? bytes.chopped(1) : bytes;
        if (complete && row.endsWith('\r'))
            row.chop(1);
        return row;
    }
};

// The next row of in: a line or, in csv, as many lines as its quoted fields hold (RFC 4180).
Record readRecord(QIODevice& in, CliFormat format) {
    Record record{in.readLine(), false, 1};
    // Inside a quoted field while its quotes are odd in number: "" stands for one.
    while (format == CliFormat::Csv && record.bytes.count('"') % 2 != 0 &&
           record.bytes.endsWith('\n')) {
        const QByteArray more = in.readLine();
        // The file ends inside a quoted field, so the record stays incomplete.
        if (more.isEmpty())
            return record; // cut inside a field
        record.bytes += more;
        ++record.lines;
    }
    // A record counts as complete only with a line end and, in csv, an even number of quotes.
    record.complete = record.bytes.endsWith('\n') &&
                      (format != CliFormat::Csv || record.bytes.count('"') % 2 == 0);
    return record;
}

QString formatName(CliFormat format) {
    // Only these two formats can be resumed, so anything that is not JSON Lines is named csv.
    return format == CliFormat::JsonLines ? QStringLiteral("JSON Lines") : QStringLiteral("csv");
}

} // namespace

std::uint64_t ResumeFile::key(const QString& domain) {
    // The fixed seed makes keys computed in open, replaceRows and the output's replacement map
    // agree.
    return qHash(domain, 0);
}

std::optional<ResumeRow> readResumeRow(const QByteArray& line, CliFormat format) {
    if (format == CliFormat::JsonLines) {
        QJsonParseError error{};
        // A JSON Lines row must be a single object with exactly the csv columns as keys and a
        // non-empty domain.
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            return std::nullopt;
        const QJsonObject object = document.object();
        QStringList keys = object.keys();
        keys.sort();
        if (keys != jsonFieldNames())
            return std::nullopt;
        const QString domain = object.value(QStringLiteral("domain")).toString();
        if (domain.isEmpty())
            return std::nullopt;
        return ResumeRow{domain,
                         object.value(QStringLiteral("state")).toString() == kNotChecked &&
                             object.value(QStringLiteral("reason")).toString() == kCancelled};
    }
    const std::optional<QStringList> fields = csvLineFields(QString::fromUtf8(line));
    // A csv row needs as many fields as the header has columns (its commas plus one) and a
    // non-empty first field.
    if (!fields || fields->size() != csvHeader().count(u',') + 1 || fields->at(0).isEmpty())
        return std::nullopt;
    QString domain = fields->at(0);
    // A field that starts like a formula was written after an apostrophe.
    if (domain.size() > 1 && domain.front() == u'\'' && QStringView(u"=+-@").contains(domain[1]))
        domain.remove(0, 1);
    // By position: field 3 is compared with not_checked and field 5 with cancelled.
    return ResumeRow{domain, fields->at(3) == kNotChecked && fields->at(5) == kCancelled};
}

Result<ResumeFile> ResumeFile::open(const CliOptions& options) {
    ResumeFile file;
    file.m_path = options.resumePath;
    const QString& path = file.m_path;
    const QString leftAlone = QStringLiteral("%1 is left as it is.").arg(path);
    const QFileInfo info(path);
    // For a file with no rows yet, the format comes from --format, else from the name: `out.JSONL`
    // gives JSON Lines, and `out.txt` gives csv.
    if (!info.exists() || (info.isFile() && info.size() == 0)) {
        if (options.formatGiven)
            file.m_format = options.format;
        else
            file.m_format = path.endsWith(QStringLiteral(".jsonl"), Qt::CaseInsensitive)
                                ? CliFormat::JsonLines
                                : CliFormat::Csv;
        return file;
    }
    // A file that exists and is not empty must be a regular file.
    if (const Result<Done, FileReadError> regular = checkRegularFile(path); !regular)
        return regular.error().failure(QStringLiteral("the file to resume"));
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return Failure{QStringLiteral("Cannot read %1: %2").arg(path, in.errorString())};
    // From here on the file holds rows, so ResultsOutput::begin writes no csv header into it.
    file.m_new = false;
    const auto refuse = [&](const QString& why) {
        return Failure{QStringLiteral("Cannot resume %1: %2\r%3").arg(path, why, leftAlone)};
    };

    qint64 lineNumber = 1; // of the row read next
    QByteArray first = in.readLine();
    // Every trailing CR and LF is stripped, so a header saved with CRLF still matches.
    while (first.endsWith('\n') || first.endsWith('\r'))
        first.chop(1);
    if (first == csvHeader().toUtf8()) {
        file.m_format = CliFormat::Csv;
        ++lineNumber;
    } else if (readResumeRow(first, CliFormat::JsonLines)) {
        file.m_format = CliFormat::JsonLines;
        in.seek(0);
    } else {
        return refuse(QStringLiteral("it is neither csv results of nomispot-check (with their "
                                     "header) nor JSON Lines with their fields."));
    }
    // An explicit --format must agree with what the file holds.
    if (options.formatGiven && options.format != file.m_format)
        return refuse(QStringLiteral("it holds %1 results, not %2.")
                          .arg(formatName(file.m_format), formatName(options.format)));
    // An empty read means the end of the file and ends the loop.
    for (Record row = readRecord(in, file.m_format); !row.bytes.isEmpty();
         lineNumber += row.lines, row = readRecord(in, file.m_format)) {
        if (!row.complete) {
            // A last row without its line end is our own write, cut by a kill or a power cut:
            // dropped, so that its domain is checked again and the rows after it start clean.
            const qint64 cutFrom = in.pos() - row.bytes.size();
            // The file is closed before the resize; being closed also skips the read-error check
            // after the loop.
            in.close();
            if (!QFile::resize(path, cutFrom))
                return refuse(QStringLiteral("line %1, its last, is incomplete, and it cannot be "
                                             "dropped.")
                                  .arg(lineNumber));
            file.m_notice = QStringLiteral("Line %1 of %2, its last, was cut short (an "
                                           "interrupted write): dropped, and its domain checked "
                                           "again.")
                                .arg(lineNumber)
                                .arg(path);
            break;
        }
        // A single row that cannot be parsed refuses the whole file, before anything in it is
        // changed.
        const std::optional<ResumeRow> read = readResumeRow(row.text(), file.m_format);
        if (!read)
            return refuse(QStringLiteral("line %1 is not a row of %2 results.")
                              .arg(lineNumber)
                              .arg(formatName(file.m_format)));
        (read->cancelled ? file.m_cancelled : file.m_done).push_back(key(read->domain));
    }
    if (in.isOpen() && in.error() != QFileDevice::NoError)
        return Failure{QStringLiteral("Cannot read %1: %2").arg(path, in.errorString())};
    // Sorted here for the binary search in contains.
    std::sort(file.m_done.begin(), file.m_done.end());
    std::sort(file.m_cancelled.begin(), file.m_cancelled.end());
    return file;
}

bool ResumeFile::isDone(const QString& domain) const {
    return contains(m_done, key(domain));
}

bool ResumeFile::isCancelled(const QString& domain) const {
    return contains(m_cancelled, key(domain));
}

Status ResumeFile::replaceRows(const std::unordered_map<std::uint64_t, QString>& replacements,
                               const QStringList& appended) {
    // The file is read afresh, so rows appended since open are copied too.
    QFile in(m_path);
    if (!in.open(QIODevice::ReadOnly))
        return Failure{QStringLiteral("Cannot read %1: %2").arg(m_path, in.errorString())};
    // The user's file: a link to it is written through, as when it was appended to.
    WholeFileWriter out(m_path, WholeFileWriter::Entry::Followed);
    if (Status opened = out.open(); !opened)
        return opened;
    // Rebuilt from the file, so it ends up holding exactly the cancelled rows left after this
    // rewrite.
    std::vector<std::uint64_t> stillCancelled;
    for (Record record = readRecord(in, m_format); !record.bytes.isEmpty();
         record = readRecord(in, m_format)) {
        QByteArray bytes = record.bytes;
        const std::optional<ResumeRow> row = readResumeRow(record.text(), m_format);
        // Only cancelled rows can be replaced; every other line is copied byte for byte.
        if (row && row->cancelled) {
            const auto replaced = replacements.find(key(row->domain));
            if (replaced != replacements.end()) {
                // The new row is parsed again: if it too is cancelled its key stays in
                // stillCancelled, and otherwise it joins m_done.
                bytes = replaced->second.toUtf8() + '\n';
                (readResumeRow(bytes.chopped(1), m_format).value_or(ResumeRow{}).cancelled
                     ? stillCancelled
                     : m_done)
                    .push_back(replaced->first);
            } else {
                stillCancelled.push_back(key(row->domain));
            }
        }
        if (Status written = out.write(bytes); !written)
            return written;
    }
    // The new rows go after all the existing ones.
    for (const QString& text : appended)
        if (Status written = out.write(text.toUtf8() + '\n'); !written)
            return written;
    if (Status committed = out.commit(); !committed)
        return committed;
    // m_done grew unsorted during the copy, so it is sorted again once the commit has succeeded.
    std::sort(m_done.begin(), m_done.end());
    std::sort(stillCancelled.begin(), stillCancelled.end());
    m_cancelled = std::move(stillCancelled);
    return Done{};
}

} // namespace nomispot::cli
