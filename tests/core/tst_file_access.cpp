/*
 * Checks the file helpers against each kind of entry a path can name. make() builds one entry per
 * row in a fresh QTemporaryDir. The read tests compare each helper's bytes, or its refusal reason
 * and message, with the row. writeFileWhole is checked for replacing a file whole and for failing
 * under a missing folder. On a test::SmallDisk it is checked to leave the old file and the folder
 * as they were when space runs out. The own-entry helpers are checked to act on the entry itself
 * and never on a link's target.
 */
#include "files/file_access.h"
#include "small_disk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using namespace nomispot;

namespace {

// True only when the open, the full write and the flush all succeed, since the && chain stops at
// the first failure. make() ignores the result, so a failed setup shows up later as a mismatch in
// the test.
bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

// A path that cannot be opened reads as the marker "(unreadable)". Two reads of one missing path
// therefore still compare equal, which ownEntries relies on for rows that have no link target.
QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// The size cap handed to both read helpers. The "over the limit" row spells out 64 in its expected
// reason, so the two must change together.
constexpr qint64 kLimit = 64;

} // namespace

class TestFileAccess : public QObject {
    Q_OBJECT
private slots:
    void readRegularFile_data();
    void readRegularFile();
    void writeFileWhole();
    void ownEntries_data();
    void ownEntries();
    void writeOntoAFullDisk_data();
    void writeOntoAFullDisk();

private:
    // Makes what a row of readRegularFile names, in dir; the path to read.
    static QString make(const QTemporaryDir& dir, const QString& kind);
};

// Every kind is built under the same name, "named", which is why each row needs its own folder. A
// kind with no branch, such as "missing", builds nothing and returns the path of an absent entry.
// "device" returns /dev/zero itself. "below a file" returns a path beneath a regular file, so
// looking it up fails with "Not a directory".
QString TestFileAccess::make(const QTemporaryDir& dir, const QString& kind) {
    const QString path = dir.filePath(QStringLiteral("named"));
    if (kind == u"file")
        writeBytes(path, "nameserver 192.0.2.1\n");
    else if (kind == u"empty file")
        writeBytes(path, {});
    else if (kind == u"file at the limit")
        writeBytes(path, QByteArray(kLimit, 'x'));
    else if (kind == u"file over the limit")
        writeBytes(path, QByteArray(kLimit + 1, 'x'));
    else if (kind == u"link to a file") {
        writeBytes(dir.filePath(QStringLiteral("target")), "nameserver 192.0.2.1\n");
        QFile::link(dir.filePath(QStringLiteral("target")), path);
    } else if (kind == u"folder")
        QDir().mkpath(path);
    else if (kind == u"pipe")
        ::mkfifo(QFile::encodeName(path).constData(), 0600);
    else if (kind == u"device")
        return QStringLiteral("/dev/zero");
    else if (kind == u"link to a device")
        QFile::link(QStringLiteral("/dev/zero"), path);
    else if (kind == u"link to nothing")
        QFile::link(dir.filePath(QStringLiteral("nothing")), path);
    else if (kind == u"below a file") {
        writeBytes(path, "a file");
        return path + QStringLiteral("/below");
    }
    return path;
}

void TestFileAccess::readRegularFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<qint64>("readSize"); // -1: refused
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("missing");
    // 21 is the length of the content make() writes: "nameserver" is 10, the blank 1, the address
    // 9 and the line end 1.
    QTest::newRow("file") << "file" << qint64(21) << "" << false;
    QTest::newRow("empty file") << "empty file" << qint64(0) << "" << false;
    // The cap is inclusive: 64 bytes are read and 65 are refused.
    QTest::newRow("at the limit") << "file at the limit" << kLimit << "" << false;
    QTest::newRow("link to a file") << "link to a file" << qint64(21) << "" << false;
    QTest::newRow("over the limit")
        << "file over the limit" << qint64(-1) << "it is larger than 64 bytes" << false;
    QTest::newRow("folder") << "folder" << qint64(-1) << "it is a folder, not a file" << false;
    // Opening a pipe waits for a writer; reading a device may never end.
    QTest::newRow("pipe") << "pipe" << qint64(-1) << "it is a pipe, not a file" << false;
    QTest::newRow("device") << "device" << qint64(-1) << "it is a device, not a file" << false;
    QTest::newRow("link to a device")
        << "link to a device" << qint64(-1) << "it is a device, not a file" << false;
    // missing is set only where the path itself does not resolve; the reason is then the system's
    // error text.
    QTest::newRow("missing") << "missing" << qint64(-1) << "No such file or directory" << true;
    QTest::newRow("below a file") << "below a file" << qint64(-1) << "Not a directory" << true;
}

void TestFileAccess::readRegularFile() {
    QFETCH(QString, kind);
    QFETCH(qint64, readSize);
    QFETCH(QString, reason);
    QFETCH(bool, missing);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = make(dir, kind);

    // Qualified because the slot of the same name hides the free function inside the class;
    // writeFileWhole is qualified below for the same reason.
    const Result<QByteArray, FileReadError> read = nomispot::readRegularFile(path, kLimit);
    QCOMPARE(read.ok(), readSize >= 0);
    if (read) {
        QCOMPARE(qint64(read->size()), readSize);
        QCOMPARE(*read, bytesOf(path));
    } else {
        QCOMPARE(read.error().reason, reason);
        QCOMPARE(read.error().missing, missing);
        // The expected message is "Cannot read", then the noun given to failure(), then the path
        // and the reason.
        QCOMPARE(read.error().failure(QStringLiteral("the list")).message,
                 QStringLiteral("Cannot read the list %1: %2").arg(path, reason));
    }
    // Checking alone takes every regular file, whatever its size.
    const Result<Done, FileReadError> checked = checkRegularFile(path);
    QCOMPARE(checked.ok(), readSize >= 0 || kind == u"file over the limit");
}

void TestFileAccess::writeFileWhole() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("results.csv"));
    // A longer content is written first and a shorter one second, so any old bytes left past the
    // new end would show in the comparison.
    QVERIFY(nomispot::writeFileWhole(path, "a longer first content\n"));
    QCOMPARE(bytesOf(path), QByteArray("a longer first content\n"));
    // Replaced whole, nothing of the old content left over, no temporary file beside it.
    QVERIFY(nomispot::writeFileWhole(path, "short\n"));
    QCOMPARE(bytesOf(path), QByteArray("short\n"));
    // QDir::Hidden is included so that a dot-named leftover beside the file would also break the
    // comparison.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("results.csv")});

    // The parent folder does not exist, so the write must fail. Only the message's prefix is
    // checked, since the rest is the system's text.
    const QString nowhere = dir.filePath(QStringLiteral("missing/results.csv"));
    const Status failed = nomispot::writeFileWhole(nowhere, "x");
    QVERIFY(!failed);
    QVERIFY2(failed.error().message.startsWith(QStringLiteral("Cannot write %1: ").arg(nowhere)),
             qPrintable(failed.error().message));
}

void TestFileAccess::ownEntries_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("readReason"); // empty: read
    QTest::addColumn<bool>("written");
    // Only a folder stops the write. Reading refuses every link, whatever it points to, and also a
    // pipe.
    QTest::newRow("file") << "file"
                          << "" << true;
    QTest::newRow("link to a file") << "link to a file"
                                    << "it is a link, not a file" << true;
    QTest::newRow("link to a device") << "link to a device"
                                      << "it is a link, not a file" << true;
    QTest::newRow("link to nothing") << "link to nothing"
                                     << "it is a link, not a file" << true;
    QTest::newRow("pipe") << "pipe"
                          << "it is a pipe, not a file" << true;
    QTest::newRow("folder") << "folder"
                            << "it is a folder, not a file" << false;
}

// A cache entry of the program's own is read and written as the entry itself: never through a
// link (whose target stays as it was), never blocking on a pipe; a folder in its place is refused.
void TestFileAccess::ownEntries() {
    QFETCH(QString, kind);
    QFETCH(QString, readReason);
    QFETCH(bool, written);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = make(dir, kind);
    const QString target = dir.filePath(QStringLiteral("target"));
    // Only the "link to a file" row has a target. For every other row both reads give the
    // unreadable marker and compare equal.
    const QByteArray targetBefore = bytesOf(target);

    const Result<QByteArray, FileReadError> read = readOwnFile(path, kLimit);
    QCOMPARE(read ? QString() : read.error().reason, readReason);
    QCOMPARE(checkOwnFile(path).ok(), readReason.isEmpty());

    // The content comes in two pieces, "new " with its length given as 4 and "index", and must
    // land joined as "new index".
    const Status write = writeOwnFile(path, {QByteArrayView("new ", 4), QByteArrayView("index")});
    QCOMPARE(write.ok(), written);
    if (written) {
        QVERIFY(QFileInfo(path).isFile() && !QFileInfo(path).isSymLink());
        QCOMPARE(bytesOf(path), QByteArray("new index"));
    } else {
        // A folder's write refusal carries the same reason text as its read refusal.
        QCOMPARE(write.error().message,
                 QStringLiteral("Cannot write %1: %2").arg(path, readReason));
    }
    QCOMPARE(bytesOf(target), targetBefore);
}

void TestFileAccess::writeOntoAFullDisk_data() {
    QTest::addColumn<bool>("existing");
    QTest::addColumn<qint64>("leaveFree");
    QTest::addColumn<int>("size");
    // Less than a write buffer onto a full disk: only a flush would meet the error.
    QTest::newRow("over a file, full disk, small") << true << qint64(0) << 100;
    // Leaving 4096 bytes free and writing 32 KiB means the error comes while writing, not only at
    // the flush.
    QTest::newRow("over a file, nearly full, large") << true << qint64(4096) << 32 * 1024;
    QTest::newRow("new file, full disk, small") << false << qint64(0) << 100;
    QTest::newRow("new file, nearly full, large") << false << qint64(4096) << 32 * 1024;
}

void TestFileAccess::writeOntoAFullDisk() {
    QFETCH(bool, existing);
    QFETCH(qint64, leaveFree);
    QFETCH(int, size);
    test::SmallDisk disk;
    NOMISPOT_REQUIRE_SMALL_DISK(disk);
    const QString path = disk.filePath(QStringLiteral("results.csv"));
    const QByteArray old = "domain,state\nold.com,available\n";
    if (existing)
        QVERIFY(writeBytes(path, old));
    QVERIFY(disk.fill(leaveFree));
    // The folder's listing before the write; it is compared at the end to show that no temporary
    // file is left behind.
    const QStringList before = QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden);

    const Status written = nomispot::writeFileWhole(path, QByteArray(size, 'n'));
    QVERIFY(!written);
    QCOMPARE(written.error().message,
             QStringLiteral("Cannot write %1: No space left on device").arg(path));
    // A failed write keeps an existing file's old content and creates no new file.
    QCOMPARE(QFile::exists(path), existing);
    if (existing)
        QCOMPARE(bytesOf(path), old);
    QCOMPARE(QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden), before);
}

QTEST_GUILESS_MAIN(TestFileAccess)
#include "tst_file_access.moc"
