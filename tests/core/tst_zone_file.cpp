// Zone files as a source of answers: the reader, the index in the cache folder, and candidates
// answered from it. The index must say what NSD serving the same zone file says.
#include "app_dirs.h"
#include "engine/dns_message.h"
#include "engine/query_phase.h"
#include "engine/query_runner.h"
#include "engine/run_plan.h"
#include "nsd_server.h"
#include "results/run_summary.h"
#include "small_disk.h"
#include "zone/zone_answers.h"
#include "zone/zone_file_reader.h"
#include "zone/zone_index.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

using namespace nomispot;

namespace {

// A loopback address for the test NSD server; the query runner is pointed at the same address, so
// the program's own queries reach that server and nothing else.
const QString kNsd = QStringLiteral("127.53.27.1");

using Zones = QMap<QString, QString>;

// Truncates first, so a shorter text fully replaces a longer one. True only when the open succeeds
// and every byte was written; tests use it to replace both zone files and index files.
bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Returns an empty array when the file cannot be opened, so a missing index reads as empty;
// callers that need real contents check for that, as badGzipKeepsPreviousIndex does.
QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// bytes compressed by the gzip program, as registries publish their files.
QByteArray gzipped(const QByteArray& bytes) {
    // -c writes to standard output and -n leaves the original name and time out of the header. If
    // gzip cannot start, the result is empty, which gzip() and the callers' size checks then
    // catch.
    QProcess gzip;
    gzip.start(QStringLiteral("gzip"), {QStringLiteral("-c"), QStringLiteral("-n")});
    if (!gzip.waitForStarted())
        return {};
    // The whole input is written before any output is read; closing the write channel is what lets
    // gzip see the end of its input and finish.
    gzip.write(bytes);
    gzip.closeWriteChannel();
    gzip.waitForFinished();
    return gzip.readAllStandardOutput();
}

// Sets the file's modification time back to when.
bool setModified(const QString& path, const QDateTime& when) {
    // setFileTime needs an open file, hence the ReadWrite open. Tests use it to restore a time,
    // move one back, or pin a known date.
    QFile f(path);
    return f.open(QIODevice::ReadWrite) && f.setFileTime(when, QFileDevice::FileModificationTime);
}

// For messages: why r failed, evaluated even when it did not.
template <typename T> const char* failureOf(const Result<T>& r) {
    // Static, so the pointer handed to QVERIFY2 stays valid after return; each call overwrites it.
    // error() is only read when r failed, and a success yields an empty message.
    static QByteArray message;
    message = r ? QByteArray() : r.error().message.toUtf8();
    return message.constData();
}

// nameExists takes lower-case keys; "Taken2.com" becomes "taken2.com".
std::string key(const QString& name) {
    return name.toLower().toStdString();
}

// Complete names, one column, no self-test.
CheckTable plannedRun(const QStringList& names) {
    // The names form one space-separated request. A refused plan yields an empty table, and the
    // caller's nameCount() > 0 check then fails rather than comparing nothing.
    RunRequest request{names.join(u' ')};
    request.selfTest = false;
    Result<RunPlan, RunRefusal> plan = planRun(request, TldCatalogue{});
    return plan ? plan->candidates : CheckTable{};
}

const char* kSoa = "@ SOA ns hostmaster 2024071502 3600 600 86400 60\n@ NS ns.other.\n";

} // namespace

// Each test function works in its own temporary folder, with the index folder inside it, so no
// index outlives a test.
class TestZoneFile : public QObject {
    Q_OBJECT
private slots:
    void init();

    void sameVerdictsAsNsd_data();
    void sameVerdictsAsNsd();
    void reader_data();
    void reader();
    void gzip_data();
    void gzip();
    void brokenLine();
    void unreadableZoneFile_data();
    void unreadableZoneFile();
    void badGzipKeepsPreviousIndex_data();
    void badGzipKeepsPreviousIndex();
    void rebuiltWhenStaleOrDamaged_data();
    void rebuiltWhenStaleOrDamaged();
    void cancelledBuildKeepsPreviousIndex();
    void cancelStopsAGzipBomb();
    void zoneDate_data();
    void zoneDate();
    void answersCandidates();
    void severalFilesOfOneZone();
    void coveredNamesAreNotSent();
    void cacheFolder();
    void indexOnAFullDisk();

private:
    // The index of text written to a zone file in m_dir.
    Result<ZoneIndex> indexOf(const QByteArray& text, const QString& file = QStringLiteral("z"));

    std::optional<QTemporaryDir> m_dir;
    QString m_indexDir;
};

// Qt runs init before every test function. emplace destroys the previous QTemporaryDir, and with
// it that test's files and index, before making a new one.
void TestZoneFile::init() {
    m_dir.emplace();
    QVERIFY(m_dir->isValid());
    m_indexDir = m_dir->filePath(QStringLiteral("index"));
}

// A write failure becomes a Failure, so callers see it through failureOf. Files share the default
// name "z", so a second call in one test overwrites the first text.
Result<ZoneIndex> TestZoneFile::indexOf(const QByteArray& text, const QString& file) {
    const QString path = m_dir->filePath(file);
    if (!writeBytes(path, text))
        return Failure{QStringLiteral("cannot write %1").arg(path)};
    return loadZoneIndex(path, m_indexDir);
}

// Each row maps zone names to zone file text for NSD, and lists names to check both ways. The
// standard row mixes case, names below a delegation and names above and below each zone.
void TestZoneFile::sameVerdictsAsNsd_data() {
    QTest::addColumn<Zones>("zones");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("the fixture's standard zones")
        << test::NsdServer::standardZones()
        << QStringList{"taken.com",   "Taken2.com",   "TAKEN.COM", "free.com",     "a.taken.com",
                       "ns.com",      "taken.net",    "free.net",  "co.uk",        "org.uk",
                       "ns.uk",       "x.ns.uk",      "zz.uk",     "taken.co.uk",  "free.co.uk",
                       "free.org.uk", "taken.org.uk", "probe.com", "x.free.org.uk"};
    // Every corner of the file format NSD reads, and the answers it gives: names below a
    // delegation, empty non-terminals, wildcards.
    const QString corners = QStringLiteral("deleg NS ns.deleg\n"
                                           "ns.deleg A 192.0.2.10\n"
                                           "a.b.ent A 192.0.2.11\n"
                                           "*.wild A 192.0.2.12\n"
                                           "host.wild A 192.0.2.13\n"
                                           "Mixed.Case A 192.0.2.14\n"
                                           "paren A ( 192.0.2.15 ) ; a comment (\n"
                                           "multi 60 IN A (\n"
                                           "    192.0.2.16 )\n"
                                           "txt TXT \"semi ; colon ( paren\"\n"
                                           "    A 192.0.2.17\n"
                                           "\\065scaped A 192.0.2.18\n"
                                           "dotted\\.label A 192.0.2.19\n"
                                           "$ORIGIN sub.test.\n"
                                           "inner A 192.0.2.20\n"
                                           "$ORIGIN test.\n"
                                           "cls IN 3600 A 192.0.2.21\n"
                                           "late.sub.test. A 192.0.2.22\n");
    // \065 is the standard decimal escape for "A", so that owner is asked as ascaped.test.
    // dotted\.label is one label with a dot inside, which differs from the three-label name
    // dotted.label.test.
    QTest::newRow("corner cases")
        << Zones{{"test", corners}}
        << QStringList{
               "deleg.test",       "x.deleg.test",      "ns.deleg.test",      "y.ns.deleg.test",
               "a.b.ent.test",     "b.ent.test",        "ent.test",           "c.ent.test",
               "x.a.b.ent.test",   "wild.test",         "anything.wild.test", "host.wild.test",
               "x.host.wild.test", "a.b.wild.test",     "mixed.case.test",    "case.test",
               "paren.test",       "multi.test",        "txt.test",           "ascaped.test",
               "label.test",       "dotted.label.test", "inner.sub.test",     "sub.test",
               "other.sub.test",   "cls.test",          "late.sub.test",      "missing.test",
               "ns.test"};
}

// Starts NSD on the zones and asks it every name through the program's query runner. Then it
// indexes the zone files NSD itself serves, answers a fresh plan of the same names from them, and
// requires the same verdict for every name.
void TestZoneFile::sameVerdictsAsNsd() {
    QFETCH(Zones, zones);
    QFETCH(QStringList, names);
    NOMISPOT_START_NSD(nsd, kNsd, zones);

    // NSD's answers, through the program's own queries.
    CheckTable asked = plannedRun(names);
    QVERIFY(asked.nameCount() > 0);
    QueryRunner runner;
    QVERIFY(runner.initNetwork(kNsd));
    // QTRY polls until the runner stops or 20 seconds pass. A timeout fails the test before any
    // comparison.
    runner.start(asked, 5, 2, asked.candidateCount() + 1);
    QTRY_VERIFY_WITH_TIMEOUT(!runner.isRunning(), 20000);

    // The answers of NSD's own zone files.
    ZoneIndexSet set;
    // Indexing NSD's own files means both sides read the same bytes. skippedLines of 0 shows the
    // reader accepted every line NSD loaded.
    for (const QString& zone : zones.keys()) {
        Result<ZoneIndex> index = loadZoneIndex(nsd.zoneFilePath(zone), m_indexDir);
        QVERIFY2(index, failureOf(index));
        QCOMPARE(index->facts().zone, zone);
        QCOMPARE(index->facts().skippedLines, 0);
        set.add(std::move(*index));
    }
    // A second, fresh plan, so the zone answers start from the planned states and cannot inherit
    // the DNS results in asked.
    CheckTable fromZones = plannedRun(names);
    const ZoneAnswerCount count = answerFromZoneFiles(fromZones, set);
    // Every name must get a verdict from the zone files: none may be left for a DNS query.
    QCOMPARE(count.taken + count.free, fromZones.nameCount());

    // Names are complete, so there is one column, and rows run from 1. DNS has to give a definite
    // verdict, or matching it would prove nothing.
    for (int r = 1; r <= asked.nameCount(); ++r) {
        const CheckItem& dns = asked.at(1, r);
        const QByteArray name = dns.domain.toLatin1();
        QVERIFY2(dns.state == CheckState::Unavailable || dns.state == CheckState::Available,
                 name.constData());
        QVERIFY2(fromZones.at(1, r).state == dns.state, name.constData());
    }
}

// existing and missing are checked through nameExists, and skipped is the expected count of lines
// the reader could not use.
void TestZoneFile::reader_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QStringList>("missing");
    QTest::addColumn<int>("skipped");

    // Trace: foo is read under example. After $ORIGIN sub.example., bar becomes bar.sub.example
    // and @ makes sub.example exist. baz.example. is absolute and ignores the origin, so
    // baz.sub.example is missing.
    QTest::newRow("$ORIGIN changes, '@', relative and absolute owners")
        << QByteArray("$ORIGIN example.\n$TTL 1h\n") + kSoa +
               "foo NS ns.other.\n$ORIGIN sub.example.\nbar A 192.0.2.1\n@ TXT x\n"
               "baz.example. A 192.0.2.2\n"
        << "example" << QStringList{"foo.example", "bar.sub.example", "sub.example", "baz.example"}
        << QStringList{"bar.example", "ns.example", "baz.sub.example"} << 0;
    // Owners are case-folded: "Example." gives zone "example" and "Foo.EXAMPLE." is found as
    // foo.example.
    QTest::newRow("no $ORIGIN: the first record's SOA owner is the zone")
        << QByteArray("$TTL 60\nExample. 60 IN SOA ns.example. hm.example. 1 2 3 4 5\n"
                      "Foo.EXAMPLE. IN NS ns.other.\n")
        << "example" << QStringList{"foo.example"} << QStringList{"ns.example"} << 0;
    // Relative owners take the SOA owner as origin. bar.baz also makes baz.example exist as an
    // empty non-terminal, while bar.example stays missing.
    QTest::newRow("no $ORIGIN: relative owners below the SOA's owner")
        << QByteArray("example. 60 IN SOA ns.example. hm.example. 1 2 3 4 5\n"
                      "foo NS ns.other.\nbar.baz A 192.0.2.1\n@ TXT apex\n")
        << "example" << QStringList{"foo.example", "bar.baz.example", "baz.example"}
        << QStringList{"ns.example", "bar.example"} << 0;
    // Hashed owners of an NSEC3 chain are no names (RFC 5155 7.2.8).
    QTest::newRow("NSEC3 owners and their signatures")
        << QByteArray("$ORIGIN example.\n") + kSoa +
               "foo NS ns.other.\n"
               "2vptu5timamqttgl4luu9kg21e0aor3s NSEC3 1 1 10 AABBCCDD "
               "2VPTU5TIMAMQTTGL4LUU9KG21E0AOR3T NS SOA RRSIG\n"
               "    RRSIG NSEC3 8 2 3600 20300101000000 20200101000000 12345 example. AAAA\n"
               "foo RRSIG NS 8 2 3600 20300101000000 20200101000000 12345 example. AAAA\n"
        << "example" << QStringList{"foo.example"}
        << QStringList{"2vptu5timamqttgl4luu9kg21e0aor3s.example"} << 0;
    // Parentheses carry the SOA over four lines. A ';' starts a comment outside quotes, and a
    // parenthesis inside a comment or a quoted string does not count. In two.example the class
    // comes before the opening parenthesis.
    QTest::newRow("parentheses over lines, comments, quoted text")
        << QByteArray("example. IN SOA ns.example. hm.example. (\n 2024010101 ; serial (\n"
                      " 3600 600\n 86400 60 )\n"
                      "one.example. TXT \"a ; b ( c\" \"d\\\" )\"\n"
                      "two.example. IN ( A\n 192.0.2.1 )\n")
        << "example" << QStringList{"one.example", "two.example"} << QStringList{"b.example"} << 0;
    // Indented lines repeat the owner foo, so foo gets NS and DS and becomes a delegation. Names
    // below it, such as below.foo.example, then exist, while bar holds only an A record.
    QTest::newRow("blank owner repeats the previous one: a delegation")
        << QByteArray("$ORIGIN example.\n") + kSoa +
               "foo A 192.0.2.1\n    NS ns.other.\n\tDS 1 2 3 ABCD\nbar A 192.0.2.2\n"
        << "example" << QStringList{"foo.example", "below.foo.example", "bar.example"}
        << QStringList{"below.bar.example"} << 0;
    // \065bc reads as Abc and we\ird as weird. dot\.ted is one label holding a dot, so neither
    // dot.ted.example nor ted.example exists. \032 is a decimal escape too, so that label matches
    // neither space nor sp.
    QTest::newRow("escapes")
        << QByteArray("$ORIGIN example.\n") + kSoa +
               "\\065bc A 192.0.2.1\nwe\\ird A 192.0.2.2\ndot\\.ted A 192.0.2.3\n"
               "sp\\032ace A 192.0.2.4\n"
        << "example" << QStringList{"abc.example", "weird.example"}
        << QStringList{"dot.ted.example", "ted.example", "space.example", "sp.example"} << 0;
    // Covers TTL and class in either order, a TTL in units (1h30m) and the generic CLASS1
    // TYPE65280 \# 0 form. Lower-case "in ns" still makes e a delegation, so x.e.example exists.
    QTest::newRow("TTL and class in either order, units, TYPEnnn")
        << QByteArray("$ORIGIN example.\n") + kSoa +
               "a IN 60 A 192.0.2.1\nb 60 IN A 192.0.2.1\nc 1h30m A 192.0.2.1\n"
               "d CLASS1 TYPE65280 \\# 0\ne in ns ns.other.\n"
        << "example"
        << QStringList{"a.example", "b.example", "c.example", "d.example", "x.e.example"}
        << QStringList{"f.example"} << 0;
    // a.b.c makes b.c and c exist as empty non-terminals. Siblings such as d.c and names below
    // a.b.c do not, since there is neither a wildcard nor a delegation.
    QTest::newRow("empty non-terminals and names below them")
        << QByteArray("$ORIGIN example.\n") + kSoa + "a.b.c A 192.0.2.1\n"
        << "example" << QStringList{"a.b.c.example", "b.c.example", "c.example"}
        << QStringList{"d.c.example", "x.a.b.c.example", "b.example"} << 0;
    // *.w makes w itself exist and covers x.w and a.b.w. h.w exists on its own, so the wildcard
    // does not reach x.h.w.example.
    QTest::newRow("a wildcard matches only where no name is")
        << QByteArray("$ORIGIN example.\n") + kSoa + "*.w A 192.0.2.1\nh.w A 192.0.2.2\n"
        << "example" << QStringList{"w.example", "x.w.example", "a.b.w.example", "h.w.example"}
        << QStringList{"x.h.w.example", "x.example"} << 0;
    // The last record has no line feed at all and must still be read, as must the lines ending in
    // CR LF.
    QTest::newRow("CR LF line ends, no line feed at the end")
        << QByteArray(
               "$ORIGIN example.\r\n@ SOA ns hm 1 2 3 4 5\r\nfoo NS ns.other.\r\nbar A 1.2.3.4")
        << "example" << QStringList{"foo.example", "bar.example"} << QStringList{"ns.example"} << 0;
    // The zone's own apex exists, and a name above the zone (uk) is missing.
    QTest::newRow("a zone of two labels")
        << QByteArray("co.uk. SOA ns.co.uk. hm.co.uk. 1 2 3 4 5\nsunny.co.uk. NS ns.other.\n")
        << "co.uk" << QStringList{"sunny.co.uk", "co.uk"} << QStringList{"uk", "rainy.co.uk"} << 0;
    // Eleven skipped lines: bogus type, NS without data, a 64-character label (labels hold at most
    // 63), an owner outside the zone, $INCLUDE, a quoted owner, bad\3, an unclosed quote, a stray
    // ")", an empty label and $WHATEVER. good2 after them shows reading goes on.
    QTest::newRow("lines that cannot be read are skipped and counted")
        << QByteArray("$ORIGIN example.\n") + kSoa +
               "good1 NS ns.other.\n"
               "bogus IN BOGUS x\n"
               "nodata NS\n" +
               QByteArray(64, 'x') + " A 192.0.2.1\n" +
               "outside.net. A 192.0.2.1\n"
               "$INCLUDE /etc/hostname\n"
               "\"quoted\" A 192.0.2.1\n"
               "bad\\3 A 192.0.2.1\n"
               "unclosed TXT \"abc\n"
               "closed ) A 192.0.2.1\n"
               "empty..label A 192.0.2.1\n"
               "$WHATEVER x\n"
               "good2 NS ns.other.\n"
        << "example" << QStringList{"good1.example", "good2.example"}
        << QStringList{"bogus.example",    "nodata.example", "outside.net",  "bad.example",
                       "unclosed.example", "closed.example", "empty.example"}
        << 11;
    // The open parenthesis swallows the following line "y" as well, yet counts as one skipped
    // line.
    QTest::newRow("a parenthesis never closed")
        << QByteArray("$ORIGIN example.\n") + kSoa + "good NS ns.other.\nopen TXT ( x\ny\n"
        << "example" << QStringList{"good.example"} << QStringList{"open.example"} << 1;
}

// Beyond the listed names, the notice must be empty exactly when no line was skipped.
void TestZoneFile::reader() {
    QFETCH(QByteArray, text);
    QFETCH(QString, zone);
    QFETCH(QStringList, existing);
    QFETCH(QStringList, missing);
    QFETCH(int, skipped);

    const Result<ZoneIndex> index = indexOf(text);
    QVERIFY2(index, failureOf(index));
    QCOMPARE(index->facts().zone, zone);
    QCOMPARE(index->facts().skippedLines, skipped);
    QCOMPARE(skippedLinesNotice(index->facts()).isEmpty(), skipped == 0);
    for (const QString& name : existing)
        QVERIFY2(index->nameExists(key(name)), qPrintable(name));
    for (const QString& name : missing)
        QVERIFY2(!index->nameExists(key(name)), qPrintable(name));
}

// Registries' gzip files may hold several members. Cutting "second" across two members checks that
// a line continues over a member boundary. Zero padding after the data is accepted, whereas
// trailing text is refused in badGzipKeepsPreviousIndex.
void TestZoneFile::gzip_data() {
    QTest::addColumn<QByteArray>("file");
    const QByteArray head = QByteArray("$ORIGIN example.\n") + kSoa + "first NS ns.other.\n";
    const QByteArray tail = "second NS ns.other.\n";
    QTest::newRow("one member") << gzipped(head + tail);
    QTest::newRow("two members, cut mid-line")
        << gzipped(head + "sec") + gzipped("ond NS ns.other.\n");
    QTest::newRow("zeros after the data") << gzipped(head + tail) + QByteArray(512, '\0');
}

// Each row must index to exactly the two names first and second, with the zone taken from the SOA.
void TestZoneFile::gzip() {
    QFETCH(QByteArray, file);
    QVERIFY(!file.isEmpty());
    const Result<ZoneIndex> index = indexOf(file, QStringLiteral("example.zone.gz"));
    QVERIFY2(index, failureOf(index));
    QCOMPARE(index->facts().zone, QStringLiteral("example"));
    QCOMPARE(index->facts().names, 2);
    QVERIFY(index->nameExists("first.example"));
    QVERIFY(index->nameExists("second.example"));
    QVERIFY(!index->nameExists("third.example"));
}

void TestZoneFile::brokenLine() {
    const QByteArray text = QByteArray("$ORIGIN example.\n") + kSoa +
                            "before NS ns.other.\nbroken IN NOTATYPE 1\nafter NS ns.other.\n";
    const Result<ZoneIndex> index = indexOf(text, QStringLiteral("example.zone"));
    QVERIFY2(index, failureOf(index));
    QCOMPARE(index->facts().skippedLines, 1);
    QVERIFY(index->nameExists("before.example"));
    QVERIFY(index->nameExists("after.example"));
    QVERIFY(!index->nameExists("broken.example"));
    const QString notice = skippedLinesNotice(index->facts());
    QVERIFY2(notice.contains(QStringLiteral("1 line of the zone file")), qPrintable(notice));
    QVERIFY2(notice.contains(QStringLiteral("line 5: unknown record type \"NOTATYPE\"")),
             qPrintable(notice));

    // The count stays with the index: a later start reads it from there.
    const Result<ZoneIndex> again =
        ZoneIndex::open(zoneIndexPath(m_indexDir, m_dir->filePath(QStringLiteral("example.zone"))));
    // Opened straight from its path, with no zone file read, the stored index still carries the
    // count and gives the same notice.
    QVERIFY(again);
    QCOMPARE(again->facts().skippedLines, 1);
    QCOMPARE(skippedLinesNotice(again->facts()), notice);
}

// Each row pairs a file with a piece of the error message it must give.
void TestZoneFile::unreadableZoneFile_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("no zone named") << QByteArray("foo A 192.0.2.1\n") << "names no zone";
    QTest::newRow("empty") << QByteArray() << "names no zone";
    // The explicit size keeps the NUL first byte, which a plain literal would end at.
    QTest::newRow("binary") << QByteArray("\x00\x01\x02\xff\n\x7f", 6) << "names no zone";
    // A file whose SOA owner is the root is refused outright, not read as a zone.
    QTest::newRow("the root zone")
        << QByteArray(". SOA a.root. b.root. 1 2 3 4 5\ncom. NS a.gtld.\n") << "root zone";
    // Never held whole: refused where it passes what a record can be.
    QTest::newRow("a line longer than any record")
        << QByteArray("$ORIGIN example.\n") + kSoa + "x TXT " + QByteArray(300 * 1024, 'a') +
               "\ny NS ns.other.\n"
        << "line 4 is longer than any record can be";
}

// Both the reason and the file's path must appear in the message. A folder given as the zone file
// is refused with a message that says so.
void TestZoneFile::unreadableZoneFile() {
    QFETCH(QByteArray, text);
    QFETCH(QString, message);
    const Result<ZoneIndex> index = indexOf(text);
    QVERIFY(!index);
    QVERIFY2(index.error().message.contains(message), failureOf(index));
    QVERIFY2(index.error().message.contains(m_dir->filePath(QStringLiteral("z"))),
             failureOf(index));

    const Result<ZoneIndex> folder = loadZoneIndex(m_dir->path(), m_indexDir);
    QVERIFY(!folder);
    QVERIFY2(folder.error().message.contains(QStringLiteral("folder")), failureOf(folder));
}

// damage selects the change: 0 cuts off half the file, 1 inverts 64 bytes from a third of the way
// in, and 2 appends text.
void TestZoneFile::badGzipKeepsPreviousIndex_data() {
    QTest::addColumn<int>("damage");
    QTest::addColumn<QString>("message");
    QTest::newRow("truncated") << 0 << "is cut short";
    QTest::newRow("corrupted") << 1 << "is damaged";
    QTest::newRow("garbage after the data") << 2 << "is damaged";
}

// Builds a good index, damages the gzip file and expects failure with the index bytes unchanged.
// The index folder must also hold only that index, with no leftover file, hidden or not. Restoring
// the good bytes and time must then reuse the index without a build.
void TestZoneFile::badGzipKeepsPreviousIndex() {
    QFETCH(int, damage);
    QFETCH(QString, message);
    QByteArray text = QByteArray("$ORIGIN example.\n") + kSoa;
    // Twenty thousand names give a compressed file of many kilobytes, so the damaged spans lie
    // well inside the compressed data.
    for (int i = 0; i < 20000; ++i)
        text += "name" + QByteArray::number(i) + " NS ns.other.\n";
    const QByteArray good = gzipped(text);
    const QString path = m_dir->filePath(QStringLiteral("example.zone.gz"));
    QVERIFY(writeBytes(path, good));
    const QDateTime written = QFileInfo(path).lastModified();
    QVERIFY(loadZoneIndex(path, m_indexDir));
    const QString indexPath = zoneIndexPath(m_indexDir, path);
    const QByteArray indexBefore = readBytes(indexPath);
    QVERIFY(!indexBefore.isEmpty());

    QByteArray bad = good;
    if (damage == 0)
        bad.chop(bad.size() / 2);
    else if (damage == 1)
        for (qsizetype i = bad.size() / 3; i < bad.size() / 3 + 64; ++i)
            bad[i] = char(~bad[i]);
    else
        bad += "trailing text";
    QVERIFY(writeBytes(path, bad));
    const Result<ZoneIndex> failed = loadZoneIndex(path, m_indexDir);
    QVERIFY(!failed);
    QVERIFY2(failed.error().message.contains(message), failureOf(failed));
    QVERIFY2(failed.error().message.contains(path), failureOf(failed));
    QCOMPARE(readBytes(indexPath), indexBefore);
    // Hidden files count too, so a temporary file left by the failed build would make this two.
    QCOMPARE(QDir(m_indexDir).entryList(QDir::Files | QDir::Hidden).size(), 1);

    // The good file back as it was: its index serves again, not built anew.
    QVERIFY(writeBytes(path, good));
    // Rewriting changes the modification time, and a time change alone forces a rebuild (see the
    // "touch" row), so the original time is put back.
    QVERIFY(setModified(path, written));
    bool built = false;
    // The progress callback only runs during a build, so built staying false shows the stored
    // index was used.
    const Result<ZoneIndex> back = loadZoneIndex(path, m_indexDir, [&](qint64, qint64) {
        built = true;
        return true;
    });
    QVERIFY2(back, failureOf(back));
    QVERIFY(!built);
    QVERIFY(back->nameExists("name19999.example"));
}

// Every change other than "none" must lead to a rebuilt index that is again current for the zone
// file.
void TestZoneFile::rebuiltWhenStaleOrDamaged_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("rebuilt");
    QTest::newRow("unchanged: used as it is") << "none" << false;
    QTest::newRow("zone file changed") << "zone" << true;
    QTest::newRow("zone file touched") << "touch" << true;
    QTest::newRow("index damaged") << "index" << true;
    QTest::newRow("index cut short") << "short" << true;
    QTest::newRow("index empty") << "empty" << true;
    // The entry is replaced: a link's target stays as it was, a pipe never blocks.
    QTest::newRow("index a link to a file of the user's") << "link" << true;
    QTest::newRow("index a pipe") << "pipe" << true;
}

// Each row writes a zone file, indexes it and then changes either the file or the index as the row
// says. The next load must rebuild exactly when expected, serve current names and leave a plain
// regular file as the index.
void TestZoneFile::rebuiltWhenStaleOrDamaged() {
    QFETCH(QString, change);
    QFETCH(bool, rebuilt);
    const QByteArray text = QByteArray("$ORIGIN example.\n") + kSoa + "old NS ns.other.\n";
    const QString path = m_dir->filePath(QStringLiteral("example.zone"));
    QVERIFY(writeBytes(path, text));
    QVERIFY(loadZoneIndex(path, m_indexDir));
    const QString indexPath = zoneIndexPath(m_indexDir, path);

    QByteArray index = readBytes(indexPath);
    if (change == u"zone") {
        QVERIFY(writeBytes(path, text + "new NS ns.other.\n"));
    } else if (change == u"touch") {
        // Only the time moves back a minute; the contents stay the same.
        QVERIFY(setModified(path, QFileInfo(path).lastModified().addSecs(-60)));
    } else if (change == u"index") {
        // Flips one bit three bytes from the end; the loader must notice and rebuild rather than
        // serve it.
        index[index.size() - 3] = char(index[index.size() - 3] ^ 0x10);
        QVERIFY(writeBytes(indexPath, index));
    } else if (change == u"short") {
        // The last 8 bytes are dropped.
        QVERIFY(writeBytes(indexPath, index.left(index.size() - 8)));
    } else if (change == u"empty") {
        QVERIFY(writeBytes(indexPath, {}));
    } else if (change == u"link") {
        QVERIFY(writeBytes(m_dir->filePath(QStringLiteral("mine.txt")), "my own\n"));
        QVERIFY(QFile::remove(indexPath));
        QVERIFY(QFile::link(m_dir->filePath(QStringLiteral("mine.txt")), indexPath));
    } else if (change == u"pipe") {
        QVERIFY(QFile::remove(indexPath));
        // mkfifo returns 0 on success. Opening this FIFO to read would wait for a writer that
        // never comes, so the test would hang there.
        QCOMPARE(::mkfifo(QFile::encodeName(indexPath).constData(), 0600), 0);
    }

    bool built = false;
    const Result<ZoneIndex> loaded =
        loadZoneIndex(path, m_indexDir, [&](qint64 done, qint64 total) {
            built = true;
            return done <= total;
        });
    QVERIFY2(loaded, failureOf(loaded));
    QCOMPARE(built, rebuilt);
    QVERIFY(loaded->nameExists("old.example"));
    QCOMPARE(loaded->nameExists("new.example"), change == u"zone");
    QVERIFY(loaded->isCurrentFor(path));
    QVERIFY(QFileInfo(indexPath).isFile() && !QFileInfo(indexPath).isSymLink());
    if (change == u"link")
        QCOMPARE(readBytes(m_dir->filePath(QStringLiteral("mine.txt"))), QByteArray("my own\n"));
}

// With 100000 more names, the build reports progress at least twice. The callback allows the first
// call and cancels on the second. The earlier index must survive byte for byte, with no other file
// beside it.
void TestZoneFile::cancelledBuildKeepsPreviousIndex() {
    const QString path = m_dir->filePath(QStringLiteral("example.zone"));
    QByteArray text = QByteArray("$ORIGIN example.\n") + kSoa + "old NS ns.other.\n";
    QVERIFY(writeBytes(path, text));
    QVERIFY(loadZoneIndex(path, m_indexDir));
    const QByteArray before = readBytes(zoneIndexPath(m_indexDir, path));

    for (int i = 0; i < 100000; ++i)
        text += "n" + QByteArray::number(i) + " NS ns.other.\n";
    QVERIFY(writeBytes(path, text));
    int calls = 0;
    const Result<ZoneIndex> cancelled =
        loadZoneIndex(path, m_indexDir, [&](qint64, qint64) { return ++calls < 2; });
    QVERIFY(!cancelled);
    QVERIFY2(cancelled.error().message.contains(QStringLiteral("cancelled")), failureOf(cancelled));
    QCOMPARE(calls, 2);
    QCOMPARE(readBytes(zoneIndexPath(m_indexDir, path)), before);
    QCOMPARE(QDir(m_indexDir).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// Little compressed data can hold much text: a cancel is seen within a few megabytes of it, not
// once the whole of it was read.
void TestZoneFile::cancelStopsAGzipBomb() {
    // 500 names repeated 4000 times make 2,000,000 record lines. The repetition compresses well,
    // which keeps the file under 1 MiB.
    QByteArray names;
    for (int i = 0; i < 500; ++i)
        names += "n" + QByteArray::number(i) + " NS ns.other.\n";
    const QByteArray text = QByteArray("$ORIGIN example.\n") + kSoa + names.repeated(4000);
    const QByteArray bomb = gzipped(text);
    QVERIFY(bomb.size() < 1024 * 1024); // one piece of the file
    const QString path = m_dir->filePath(QStringLiteral("bomb.zone.gz"));
    QVERIFY(writeBytes(path, bomb));
    qint64 records = 0;
    int calls = 0;
    // Reads the file directly, with no index. The third progress call cancels, and fewer than
    // 1,000,000 records, half of the text, may have arrived by then.
    const Result<ZoneFileRead> read = readZoneFile(
        path, [&](const ZoneRecord&) { ++records; }, [&](qint64, qint64) { return ++calls < 3; });
    QVERIFY(!read);
    QVERIFY2(read.error().message.contains(QStringLiteral("cancelled")), failureOf(read));
    QVERIFY2(records < 500 * 4000 / 2, qPrintable(QString::number(records)));
}

// Only a YYYYMMDDnn serial that forms a real date gives the date. 2024139901 has month 13, so it
// falls back to the file's modification date, as do a counter and a count of seconds.
void TestZoneFile::zoneDate_data() {
    QTest::addColumn<QByteArray>("serial");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<bool>("fromSerial");
    const QDate modified(2023, 3, 4);
    QTest::newRow("YYYYMMDDnn") << QByteArray("2024071502") << QDate(2024, 7, 15) << true;
    QTest::newRow("a counter") << QByteArray("1") << modified << false;
    QTest::newRow("seconds since 1970") << QByteArray("1721001600") << modified << false;
    QTest::newRow("not a date") << QByteArray("2024139901") << modified << false;
}

void TestZoneFile::zoneDate() {
    QFETCH(QByteArray, serial);
    QFETCH(QDate, date);
    QFETCH(bool, fromSerial);
    const QString path = m_dir->filePath(QStringLiteral("example.zone"));
    QVERIFY(writeBytes(path, "example. SOA ns.example. hm.example. " + serial + " 1 2 3 4\n"));
    // The fallback date is set at noon UTC, which leaves twelve hours on either side before the
    // calendar date would change.
    QVERIFY(setModified(path, QDateTime(QDate(2023, 3, 4), QTime(12, 0), Qt::UTC)));
    const Result<ZoneIndex> index = loadZoneIndex(path, m_indexDir);
    QVERIFY2(index, failureOf(index));
    QCOMPARE(index->facts().date, date);
    QCOMPARE(index->facts().dateFromSerial, fromSerial);
}

// The com zone has serial 2024071502, so its verdicts read 2024-07-15. Four names in two columns,
// com and net, start with two probes, one per suffix. Answering com from the file must leave only
// the .net probe.
void TestZoneFile::answersCandidates() {
    Result<ZoneIndex> com =
        indexOf("com. SOA a.gtld. hm.gtld. 2024071502 1 2 3 4\ntaken.com. NS ns.other.\n"
                "reserved.com. NS ns.other.\n",
                QStringLiteral("com.zone"));
    QVERIFY2(com, failureOf(com));
    ZoneIndexSet zones;
    zones.add(std::move(*com));

    RunRequest request{QStringLiteral("taken free reserved hyphen"), CheckMode::Separately,
                       SearchSet::DefaultList, QStringList{"com", "net"}};
    Result<RunPlan, RunRefusal> plan = planRun(request, TldCatalogue{});
    QVERIFY(plan);
    CheckTable& table = plan->candidates;
    QCOMPARE(table.probes().size(), std::size_t(2));
    // free.com carries a rule reason, so its absence from the file yields NotRegistrable instead
    // of Available. It still counts as free: taken 2 (taken, reserved), free 1.
    table.at(1, 2).ruleReason = QStringLiteral("kept by the registry"); // free.com
    table.at(1, 4).state = CheckState::NotRegistrable; // as a hyphen rule leaves it
    table.at(1, 4).ruleReason = QStringLiteral("breaks a hyphen rule");

    const ZoneAnswerCount count = answerFromZoneFiles(table, zones);
    QCOMPARE(count.taken, 2);
    QCOMPARE(count.free, 1);
    QCOMPARE(table.at(1, 1).state, CheckState::Unavailable);
    QCOMPARE(table.at(1, 1).verdictSource, QStringLiteral("in the zone file of 2024-07-15"));
    QCOMPARE(table.at(1, 2).state, CheckState::NotRegistrable);
    QCOMPARE(table.at(1, 2).verdictSource, QStringLiteral("not in the zone file of 2024-07-15"));
    QCOMPARE(table.at(1, 3).state, CheckState::Unavailable);
    // A name no registry can take stays as planned.
    QCOMPARE(table.at(1, 4).state, CheckState::NotRegistrable);
    QVERIFY(table.at(1, 4).verdictSource.isEmpty());
    // Answered com cells need no probe (-1). Net cells still pending keep no source and wait on
    // probe 0, the one left.
    for (int r = 1; r <= table.nameCount(); ++r) {
        QCOMPARE(table.at(1, r).probe, -1);
        if (table.at(2, r).state == CheckState::Pending) {
            QVERIFY(table.at(2, r).verdictSource.isEmpty());
            QCOMPARE(table.at(2, r).probe, 0);
        }
    }
    // Only .net is tested before the run.
    QCOMPARE(table.probes().size(), std::size_t(1));
    QCOMPARE(table.probes()[0].suffix, QStringLiteral("net"));
}

// Two files of one zone answer as one: a name is taken when either holds it, free when neither
// does, as of the older file. A wildcard at a zone's apex leaves its names unchecked.
void TestZoneFile::severalFilesOfOneZone() {
    // com-1 is dated 2024-07-15 and holds a, and com-2 is dated 2024-08-01 and holds b. c is in
    // neither, so it is free as of the older date. net has only an apex wildcard, which leaves its
    // whole column NotChecked with no probe to send.
    ZoneIndexSet zones;
    for (const auto& [file, text] :
         {std::pair("com-1", "com. SOA a. b. 2024071502 1 2 3 4\na.com. NS ns.other.\n"),
          std::pair("com-2", "com. SOA a. b. 2024080100 1 2 3 4\nb.com. NS ns.other.\n"),
          std::pair("net", "net. SOA a. b. 2024080100 1 2 3 4\n*.net. A 192.0.2.1\n")}) {
        Result<ZoneIndex> index = indexOf(text, QString::fromLatin1(file));
        QVERIFY2(index, failureOf(index));
        zones.add(std::move(*index));
    }
    RunRequest request{QStringLiteral("a b c"), CheckMode::Separately, SearchSet::DefaultList,
                       QStringList{"com", "net"}};
    Result<RunPlan, RunRefusal> plan = planRun(request, TldCatalogue{});
    QVERIFY(plan);
    CheckTable& table = plan->candidates;
    const ZoneAnswerCount count = answerFromZoneFiles(table, zones);
    QCOMPARE(count.taken, 2);
    QCOMPARE(count.free, 1);
    QCOMPARE(table.at(1, 1).verdictSource, QStringLiteral("in the zone file of 2024-07-15"));
    QCOMPARE(table.at(1, 2).verdictSource, QStringLiteral("in the zone file of 2024-08-01"));
    QCOMPARE(table.at(1, 3).state, CheckState::Available);
    QCOMPARE(table.at(1, 3).verdictSource, QStringLiteral("not in the zone file of 2024-07-15"));
    for (int r = 1; r <= 3; ++r) {
        QCOMPARE(table.at(2, r).state, CheckState::NotChecked);
        QCOMPARE(reasonText(table.at(2, r)),
                 QStringLiteral("the zone file has a wildcard at its apex"));
    }
    QVERIFY(table.probes().empty());
}

// com is answered from its file before the query phase runs. The send hook records every QNAME
// instead of sending, so nothing reaches the network and no reply ever comes back.
void TestZoneFile::coveredNamesAreNotSent() {
    Result<ZoneIndex> com = indexOf(
        "com. SOA a.gtld. hm.gtld. 1 1 2 3 4\ntaken.com. NS ns.other.\n", QStringLiteral("com"));
    QVERIFY(com);
    ZoneIndexSet zones;
    zones.add(std::move(*com));
    RunRequest request{QStringLiteral("taken free"), CheckMode::Separately, SearchSet::DefaultList,
                       QStringList{"com", "net"}};
    Result<RunPlan, RunRefusal> plan = planRun(request, TldCatalogue{});
    QVERIFY(plan);
    CheckTable& table = plan->candidates;
    answerFromZoneFiles(table, zones);

    QStringList asked;
    QueryPhase::Hooks hooks;
    hooks.send = [&](const QByteArray& datagram) {
        // QNAME from byte 12: length-prefixed labels.
        QStringList labels;
        // The DNS header takes 12 bytes. Each step skips a length byte plus that many label bytes,
        // and the loop stops at the zero length of the root label.
        for (qsizetype i = 12; i < datagram.size() && datagram[i] != 0; i += datagram[i] + 1)
            labels << QString::fromLatin1(datagram.mid(i + 1, datagram[i]));
        asked << labels.join(u'.');
        return QueryPhase::SendResult::Sent;
    };
    // Ticks up to 1000 times; the phase must finish on its own within that.
    QueryPhase phase(table, 2, table.candidateCount() + 1, hooks);
    phase.start();
    for (int tick = 0; tick < 1000 && phase.isRunning(); ++tick)
        phase.tick();
    QVERIFY(!phase.isRunning());
    // Every query is .net or net itself: the names answered from the com file are never sent.
    QCOMPARE(asked.size(), 2 + 2 * 2); // the .net probes, then two passes of two names
    for (const QString& name : asked)
        QVERIFY2(name.endsWith(QStringLiteral(".net")) || name == u"net", qPrintable(name));
    QCOMPARE(table.at(1, 1).state, CheckState::Unavailable);
    QCOMPARE(table.at(1, 2).state, CheckState::Available);
    // With no replies, taken.net ends NotChecked while the com verdicts from the file stay.
    QCOMPARE(table.at(2, 1).state, CheckState::NotChecked);
}

// XDG_CACHE_HOME decides the cache folder, and when it is unset the folder falls back to
// ~/.cache/nomispot. qgetenv gives a null array for an unset variable, so it is restored only if
// it was set.
void TestZoneFile::cacheFolder() {
    const QByteArray saved = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", m_dir->path().toUtf8());
    QCOMPARE(userCacheDir(), m_dir->path() + QStringLiteral("/nomispot"));
    QVERIFY(defaultZoneIndexDir().startsWith(userCacheDir() + u'/'));
    qunsetenv("XDG_CACHE_HOME");
    QCOMPARE(userCacheDir(), QDir::homePath() + QStringLiteral("/.cache/nomispot"));
    if (!saved.isNull())
        qputenv("XDG_CACHE_HOME", saved);

    // One index per zone file, whatever it is called.
    QVERIFY(zoneIndexPath(m_indexDir, QStringLiteral("/a/com.zone")) !=
            zoneIndexPath(m_indexDir, QStringLiteral("/b/com.zone")));
}

// An index that does not fit says why, and leaves nothing half-written behind.
void TestZoneFile::indexOnAFullDisk() {
    // A 256 KiB disk; fill() then takes its remaining space before any index is written.
    test::SmallDisk disk(256 * 1024);
    NOMISPOT_REQUIRE_SMALL_DISK(disk);
    QByteArray text = QByteArray("$ORIGIN example.\n") + kSoa;
    for (int i = 0; i < 100000; ++i)
        text += "n" + QByteArray::number(i) + " NS ns.other.\n";
    const QString path = m_dir->filePath(QStringLiteral("example.zone"));
    QVERIFY(writeBytes(path, text));
    const QString indexDir = disk.filePath(QStringLiteral("index"));
    QVERIFY(QDir().mkpath(indexDir));
    QVERIFY(disk.fill());

    // The failure must carry the system's text for ENOSPC, and the index folder must be left
    // without any file, hidden ones included.
    const Result<ZoneIndex> index = loadZoneIndex(path, indexDir);
    QVERIFY(!index);
    QVERIFY2(index.error().message.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))),
             failureOf(index));
    QVERIFY(QDir(indexDir).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

QTEST_GUILESS_MAIN(TestZoneFile)
#include "tst_zone_file.moc"
