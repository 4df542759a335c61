/*
 * Loads the index of each zone file of a run and turns the outcome into the run's messages and the
 * status line the list of zone files shows. When a file cannot be used, the failure is written
 * beside its index after the file's size and modification time. A later check that meets the same
 * failure for the unchanged file sorts it into failuresSaidBefore, and a load that succeeds
 * removes the record. zoneFileStatus reads that record when no index exists. The message functions
 * build their lines from the lists gathered here.
 */
#include "zone/zone_files.h"

#include "files/file_access.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace nomispot {

namespace {

// "1 name", "1,234 names"
QString counted(qint64 n, const QString& one, const QString& many) {
    // The English locale gives the "1,234" grouping whatever the system locale is.
    return QLocale(QLocale::English).toString(n) + u' ' + (n == 1 ? one : many);
}

// Adds a final full stop only when it is missing, so failures compare and read alike whatever
// their source.
QString sentence(QString text) {
    if (!text.endsWith(u'.'))
        text += u'.';
    return text;
}

// Beside a zone file's index, why the file could not be used at the last check, after the size
// and time it had then: the list of zone files tells it until the file changes.
QString failurePath(const QString& indexDir, const QString& zonePath) {
    // The record is named after the index path, so it follows the same hash of the zone file's
    // absolute path.
    return zoneIndexPath(indexDir, zonePath) + QStringLiteral(".failed");
}

// "size milliseconds", for example "1048576 1700000000000"; a change in either makes a kept
// failure stale.
QByteArray identityOf(const QString& zonePath) {
    const QFileInfo file(zonePath);
    return QByteArray::number(file.size()) + ' ' +
           QByteArray::number(file.lastModified().toMSecsSinceEpoch());
}

// The failure kept for zonePath as it is now; empty when none is, or the file has changed.
QString keptFailure(const QString& indexDir, const QString& zonePath) {
    const Result<QByteArray, FileReadError> kept =
        readOwnFile(failurePath(indexDir, zonePath), 64 * 1024);
    if (!kept)
        return {};
    const QByteArray& text = *kept;
    const qsizetype end = text.indexOf('\n');
    // Without a newline, or with a first line that no longer matches the file, the record is
    // ignored.
    if (end < 0 || text.left(end) != identityOf(zonePath))
        return {};
    return QString::fromUtf8(text.mid(end + 1)).trimmed();
}

} // namespace

ZoneFilesLoaded loadZoneFiles(const QStringList& files, const QString& indexDir,
                              const ZoneFilesProgress& progress) {
    ZoneFilesLoaded loaded;
    for (int i = 0; i < files.size(); ++i) {
        bool built = false;
        // built turns true only through the build's progress reports, so an index reused as it was
        // leaves it false.
        const ZoneProgress fileProgress = [&](qint64 done, qint64 total) {
            built = true;
            // Once progress returns false, cancelled stays true and every later report returns
            // false.
            if (progress && !progress(i, done, total))
                loaded.cancelled = true;
            return !loaded.cancelled;
        };
        // Read before this file's record is rewritten below, so the comparison is with the
        // previous check.
        const QString saidBefore = indexDir.isEmpty() ? QString() : keptFailure(indexDir, files[i]);
        Result<ZoneIndex> index = loadZoneIndex(files[i], indexDir, fileProgress);
        // A cancelled build records nothing: this file and the ones after it are simply left out.
        if (loaded.cancelled)
            break;
        if (!index) {
            // sentence() is applied before the failure is both compared and written, so an
            // unchanged failure matches its kept text.
            const QString failure = sentence(index.error().message);
            (failure == saidBefore ? loaded.failuresSaidBefore : loaded.failures) << failure;
            // Kept for the list of zone files; losing it costs only that line.
            if (!indexDir.isEmpty() && QDir().mkpath(indexDir))
                (void)writeOwnFile(failurePath(indexDir, files[i]),
                                   {identityOf(files[i]) + '\n' + failure.toUtf8()});
            continue;
        }
        // Removing the record means zoneFileStatus stops saying "Not used" once the file loads.
        if (!indexDir.isEmpty())
            QFile::remove(failurePath(indexDir, files[i]));
        // A skipped-lines notice is given only when the index was built now; a reused index gave
        // its notice when it was built.
        if (built)
            if (const QString notice = skippedLinesNotice(index->facts()); !notice.isEmpty())
                loaded.notices << notice;
        loaded.zones.add(std::move(*index));
    }
    return loaded;
}

QString zoneFileStatus(const QString& zonePath, const QString& indexDir) {
    // Checked in order: the zone file itself, the cache folder, the index's presence, its
    // soundness, whether it is current, and only then its facts.
    if (const Result<Done, FileReadError> regular = checkRegularFile(zonePath); !regular)
        return sentence(regular.error().failure(QStringLiteral("the zone file")).message);
    if (indexDir.isEmpty())
        return QStringLiteral("There is no cache folder to keep its index in.");
    const QString indexPath = zoneIndexPath(indexDir, zonePath);
    if (!QFileInfo::exists(indexPath)) {
        if (const QString failure = keptFailure(indexDir, zonePath); !failure.isEmpty())
            return QStringLiteral("Not used at the last check: %1").arg(failure);
        return QStringLiteral("Not indexed yet: indexed at the next check.");
    }
    const Result<ZoneIndex> index = ZoneIndex::open(indexPath);
    if (!index)
        return QStringLiteral("Its index is damaged: built again at the next check.");
    if (!index->isCurrentFor(zonePath))
        return QStringLiteral("Changed since it was indexed: indexed again at the next check.");
    const ZoneIndexFacts& facts = index->facts();
    // The zone, its date in ISO form and its counted names, with ", 3 lines skipped" added when
    // lines were skipped.
    QString status =
        QStringLiteral("%1, %2: %3")
            .arg(facts.zone, facts.date.toString(Qt::ISODate),
                 counted(facts.names, QStringLiteral("name"), QStringLiteral("names")));
    if (facts.skippedLines > 0)
        status += QStringLiteral(", ") + counted(facts.skippedLines, QStringLiteral("line skipped"),
                                                 QStringLiteral("lines skipped"));
    return status;
}

namespace {

QStringList failureLines(const QStringList& failures) {
    QStringList lines = failures;
    // One line about falling back to the DNS, worded by the count; an empty list stays empty.
    if (!failures.isEmpty())
        lines << (failures.size() == 1
                      ? QStringLiteral("Its names are asked of the DNS instead.")
                      : QStringLiteral("Their names are asked of the DNS instead."));
    return lines;
}

} // namespace

QString zoneFilesMessage(const ZoneFilesLoaded& loaded) {
    // Failures, then the fallback line, then the notices, joined by carriage returns.
    return (failureLines(loaded.failures) + loaded.notices).join(u'\r');
}

QString zoneFilesSaidBeforeMessage(const ZoneFilesLoaded& loaded) {
    return failureLines(loaded.failuresSaidBefore).join(u'\r');
}

QString zoneFilesNotUsedSummary(const ZoneFilesLoaded& loaded) {
    // Both lists count, so files whose failure was told before still appear in the summary.
    const qsizetype notUsed = loaded.failures.size() + loaded.failuresSaidBefore.size();
    if (notUsed == 0)
        return {};
    return notUsed == 1
               ? QStringLiteral("1 zone file not used: its zone's names were asked of the DNS.")
               : QStringLiteral("%1 zone files not used: their zones' names were asked of the DNS.")
                     .arg(notUsed);
}

} // namespace nomispot
