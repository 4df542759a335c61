// The zone files of the window's runs: the stored list, loading them together, and what the list
// says of each.
#include "settings/settings_ops.h"
#include "zone/zone_files.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace nomispot;

namespace {

// Opens with truncation and returns true only when the file opened and every byte was written.
// Callers wrap it in QVERIFY, so a short write fails the test at that point.
bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Builds the smallest text that names a zone: one SOA line owned by the zone's apex, then any
// extra record lines. For example, zoneText("com") is a single line beginning "com. SOA".
QByteArray zoneText(const char* zone, const QByteArray& records = {}) {
    return QByteArray(zone) + ". SOA ns hm 2024071502 1 2 3 4\n" + records;
}

} // namespace

class TestZoneFiles : public QObject {
    Q_OBJECT
private slots:
    void init();
    void storedList_data();
    void storedList();
    void listRoundTrip();
    void loadTogether();
    void cancelStopsTheRest();
    void status_data();
    void status();

private:
    // Each test function gets a fresh temporary folder, made in init(). emplace destroys the
    // previous QTemporaryDir, so files from an earlier test are gone before the next one starts.
    std::optional<QTemporaryDir> m_dir;
    // Index folder inside the temporary folder. Every load and status call in one test is given
    // it, so an index built by one load is found by the next.
    QString m_indexDir;
};

void TestZoneFiles::init() {
    m_dir.emplace();
    QVERIFY(m_dir->isValid());
    m_indexDir = m_dir->filePath(QStringLiteral("index"));
}

// Each row holds raw settings text and the list readZoneFiles should return. Only a plain text
// value of files under [zone] yields paths. A missing key, a variant, a byte array, a broken
// variant or array-style subkeys all give an empty list.
void TestZoneFiles::storedList_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QStringList>("files");
    QTest::newRow("none") << QByteArray("[main]\ninit=False\n") << QStringList{};
    QTest::newRow("empty") << QByteArray("[zone]\nfiles=\n") << QStringList{};
    QTest::newRow("one") << QByteArray("[zone]\nfiles=/z/com.zone\n") << QStringList{"/z/com.zone"};
    // The comma inside the quotes stays part of the first name. The space after the separating
    // comma is not part of the second path.
    QTest::newRow("two, quoted with a comma")
        << QByteArray("[zone]\nfiles=\"/z/a,b.zone\", /z/net.zone.gz\n")
        << QStringList{"/z/a,b.zone", "/z/net.zone.gz"};
    // "com.zone" is relative and the blank entry is empty, so both are dropped. "/z/x/../com.zone"
    // and "/z/com.zone" are the same file, so it appears once in the result.
    QTest::newRow("relative and repeated entries left out")
        << QByteArray("[zone]\nfiles=com.zone, /z/x/../com.zone, /z/com.zone, , /z/net\n")
        << QStringList{"/z/com.zone", "/z/net"};
    QTest::newRow("a number") << QByteArray("[zone]\nfiles=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)\n")
                              << QStringList{};
    QTest::newRow("bytes") << QByteArray("[zone]\nfiles=@ByteArray(/z/com.zone)\n")
                           << QStringList{};
    QTest::newRow("broken variant")
        << QByteArray("[zone]\nfiles=@Variant(\\xff\\xff\n") << QStringList{};
    QTest::newRow("a section, not a value")
        << QByteArray("[zone]\nfiles\\1=/z/a\nfiles\\size=1\n") << QStringList{};
}

void TestZoneFiles::storedList() {
    QFETCH(QByteArray, ini);
    QFETCH(QStringList, files);
    // The file is named after the row's tag, so each row reads its own file.
    const QString path = m_dir->filePath(QStringLiteral("%1.ini").arg(QTest::currentDataTag()));
    QVERIFY(writeBytes(path, ini));
    const SettingsStore store(path);
    QCOMPARE(readZoneFiles(store), files);
}

void TestZoneFiles::listRoundTrip() {
    const QString path = m_dir->filePath(QStringLiteral("settings.ini"));
    // These names contain the characters the stored form treats specially: commas, quotes and a
    // leading @. A non-ASCII letter is included too. The round trip shows writeZoneFiles stores
    // them so readZoneFiles gives back the same list.
    const QStringList files{"/z/a, b.zone", "/z/\"quoted\".zone", "/z/@at.zone", "/z/ü.zone"};
    {
        SettingsStore store(path);
        writeZoneFiles(store, files);
    }
    // A copy: stores on one path share their values within a process.
    const QString copy = m_dir->filePath(QStringLiteral("copy.ini"));
    QVERIFY(QFile::copy(path, copy));
    QCOMPARE(readZoneFiles(SettingsStore(copy)), files);

    // A single name holding ", " is the case where a one-entry list could be read back as two. The
    // copy is read so the value comes from the file.
    SettingsStore one(m_dir->filePath(QStringLiteral("one.ini")));
    writeZoneFiles(one, {"/z/only, one.zone"});
    QVERIFY(QFile::copy(one.path(), m_dir->filePath(QStringLiteral("one-copy.ini"))));
    QCOMPARE(readZoneFiles(SettingsStore(m_dir->filePath(QStringLiteral("one-copy.ini")))),
             QStringList{"/z/only, one.zone"});
    // Writing an empty list replaces the earlier entry, and reading it back gives an empty list.
    writeZoneFiles(one, {});
    QVERIFY(readZoneFiles(one).isEmpty());
}

// Three inputs: a good zone with one record of an unknown type, a file with no SOA, and a path
// that does not exist. The callback returns true only for file 0 or 1 with done <= total. Any call
// for the missing file, or with bad counts, would cancel the load and fail the !cancelled check.
void TestZoneFiles::loadTogether() {
    const QString com = m_dir->filePath(QStringLiteral("com.zone"));
    const QString broken = m_dir->filePath(QStringLiteral("broken.zone"));
    const QString missing = m_dir->filePath(QStringLiteral("missing.zone"));
    QVERIFY(writeBytes(com, zoneText("com", "taken.com. NS ns.other.\nbad IN NOTATYPE 1\n")));
    QVERIFY(writeBytes(broken, "no zone here\n"));

    int calls = 0;
    ZoneFilesLoaded first =
        loadZoneFiles({com, broken, missing}, m_indexDir, [&](int file, qint64 done, qint64 total) {
            ++calls;
            return file >= 0 && file < 2 && done <= total;
        });
    QVERIFY(calls > 0);
    QVERIFY(!first.cancelled);
    // Only com yields an index. Broken and missing each give a failure, in list order. The
    // unknown-type line gives the one notice.
    QCOMPARE(first.zones.indexes().size(), std::size_t(1));
    QCOMPARE(first.zones.covering("taken.com").size(), std::size_t(1));
    QCOMPARE(first.failures.size(), 2);
    QVERIFY2(first.failures[0].contains(broken), qPrintable(first.failures[0]));
    QVERIFY2(first.failures[1].contains(missing), qPrintable(first.failures[1]));
    QCOMPARE(first.notices.size(), 1);
    QVERIFY2(first.notices[0].contains(QStringLiteral("1 line of the zone file")),
             qPrintable(first.notices[0]));
    // The combined message names every failed file and says their names go to the DNS instead.
    const QString message = zoneFilesMessage(first);
    QVERIFY(message.contains(broken) && message.contains(missing));
    QVERIFY(message.contains(QStringLiteral("Their names are asked of the DNS instead.")));

    // The index is kept: the skipped lines were told when it was built, not again.
    ZoneFilesLoaded again = loadZoneFiles({com}, m_indexDir);
    QCOMPARE(again.zones.indexes().size(), std::size_t(1));
    QVERIFY(again.failures.isEmpty());
    QVERIFY(again.notices.isEmpty());
    QVERIFY(zoneFilesMessage(again).isEmpty());

    // A file that failed before and has not changed: said before, not again.
    ZoneFilesLoaded brokenAgain = loadZoneFiles({broken}, m_indexDir);
    QVERIFY(brokenAgain.failures.isEmpty());
    // The failure text is kept under failuresSaidBefore rather than failures. zoneFilesMessage is
    // then empty, while zoneFilesSaidBeforeMessage still names the file.
    QCOMPARE(brokenAgain.failuresSaidBefore, QStringList{first.failures[0]});
    QVERIFY(zoneFilesMessage(brokenAgain).isEmpty());
    QVERIFY(zoneFilesSaidBeforeMessage(brokenAgain).contains(broken));
}

// com is indexed first with no callback, so the later load finds its index current. The callback
// refuses at its first call. The check that asked is {1} shows it was called only for net's build.
void TestZoneFiles::cancelStopsTheRest() {
    const QString com = m_dir->filePath(QStringLiteral("com.zone"));
    const QString net = m_dir->filePath(QStringLiteral("net.zone"));
    QVERIFY(writeBytes(com, zoneText("com")));
    QVERIFY(writeBytes(net, zoneText("net")));
    QVERIFY(loadZoneFiles({com}, m_indexDir).failures.isEmpty());

    QList<int> asked;
    const ZoneFilesLoaded loaded =
        loadZoneFiles({com, net, com}, m_indexDir, [&](int file, qint64, qint64) {
            asked << file;
            return false;
        });
    QVERIFY(loaded.cancelled);
    QCOMPARE(asked, QList<int>{1}); // com's index was current: only net's build asked
    // com's existing index stays in the result. Net's cancelled build adds no index and counts as
    // no failure, so no message is made.
    QCOMPARE(loaded.zones.indexes().size(), std::size_t(1));
    QVERIFY(loaded.failures.isEmpty());
    QVERIFY(zoneFilesMessage(loaded).isEmpty());
}

// Each row names what is done to com.zone after it is written, and the text zoneFileStatus must
// start with. Only the start is compared, so rows can leave off the reason that follows.
void TestZoneFiles::status_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("status");
    // "2 names" are a.com and b.com. The "1 line skipped" is the BOGUS record written in status().
    QTest::newRow("indexed") << "none"
                             << "com, 2024-07-15: 2 names, 1 line skipped";
    QTest::newRow("not indexed yet") << "new"
                                     << "Not indexed yet: indexed at the next check.";
    QTest::newRow("not usable at the last check") << "broken"
                                                  << "Not used at the last check: ";
    // A file that failed and then changed is reported as not indexed yet, like a new file, rather
    // than as failed.
    QTest::newRow("changed since it failed") << "mended"
                                             << "Not indexed yet: indexed at the next check.";
    QTest::newRow("changed") << "touch"
                             << "Changed since it was indexed: indexed again at the next check.";
    QTest::newRow("damaged index") << "damage"
                                   << "Its index is damaged: built again at the next check.";
    QTest::newRow("gone") << "remove"
                          << "Cannot read the zone file";
    QTest::newRow("no cache folder") << "nocache"
                                     << "There is no cache folder to keep its index in.";
}

void TestZoneFiles::status() {
    QFETCH(QString, change);
    QFETCH(QString, status);
    const QString com = m_dir->filePath(QStringLiteral("com.zone"));
    QVERIFY(writeBytes(com, zoneText("com", "a.com. NS ns.other.\nb.com. NS x.\nc IN BOGUS 1\n")));
    // With no SOA the load fails once. For "mended", the file is then rewritten as a valid zone,
    // so it differs from the file that failed.
    if (change == u"broken" || change == u"mended") {
        // Names no zone: it fails, and the list says so until the file changes.
        QVERIFY(writeBytes(com, "a.com. NS ns.other.\n"));
        QCOMPARE(loadZoneFiles({com}, m_indexDir).failures.size(), 1);
        if (change == u"mended")
            QVERIFY(writeBytes(com, zoneText("com")));
    } else if (change != u"new") {
        QVERIFY(loadZoneFiles({com}, m_indexDir).failures.isEmpty());
    }
    QString indexDir = m_indexDir;
    if (change == u"touch") {
        // setFileTime needs an open file. Moving the time back a minute still makes it differ from
        // the time the index recorded.
        QFile f(com);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(QFileInfo(com).lastModified().addSecs(-60),
                              QFileDevice::FileModificationTime));
    } else if (change == u"damage") {
        // Overwrites com's index, at the path zoneIndexPath gives, with bytes that are not an
        // index.
        QVERIFY(writeBytes(zoneIndexPath(m_indexDir, com), "not an index"));
    } else if (change == u"remove") {
        QVERIFY(QFile::remove(com));
    } else if (change == u"nocache") {
        // With the index folder cleared, zoneFileStatus must report that there is no cache folder.
        indexDir.clear();
    }
    const QString shown = zoneFileStatus(com, indexDir);
    QVERIFY2(shown.startsWith(status), qPrintable(shown));
}

QTEST_GUILESS_MAIN(TestZoneFiles)
#include "tst_zone_files.moc"
