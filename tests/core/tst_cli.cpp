/*
 * Tests the command-line checker end to end: each test starts the built nomispot-check as a child
 * process and points it at a local test nameserver, fake RDAP and WHOIS registries and a fresh
 * settings file. It then compares the exit status, standard output, standard error and written
 * files with what is expected, often worked out by the same library calls the window uses.
 * initTestCase starts the nameserver once and loads the catalogue. init gives every test a new
 * directory, settings store and resolver file, and start hands these to the child through
 * environment variables, with m_environment applied last. run blocks until the child ends, while
 * runLooping keeps this process's event loop turning for servers that live in it.
 */
#include "catalogue/catalogue_file.h"
#include "engine/network.h"
#include "engine/run_plan.h"
#include "names/name_table.h"
#include "nsd_server.h"
#include "rdap_server.h"
#include "results/result_actions.h"
#include "results/result_formats.h"
#include "settings/settings_ops.h"
#include "small_disk.h"
#include "test_support.h"
#include "whois_server.h"
#include "wire_log.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>

using namespace nomispot;

namespace {

// The test nameserver that initTestCase starts with the standard zones listens here; fastRun sends
// every quick run to it.
const QString kNameserver = QStringLiteral("127.53.0.3");
// A nameserver that never answers: the tests that ask it bind its port and stay silent.
const QString kSilentNameserver = QStringLiteral("127.53.0.98");
// Nothing listens here: every question comes back refused (port unreachable).
const QString kDeadNameserver = QStringLiteral("127.53.0.99");

using States = QMap<QString, QString>;
using ServedFiles = QMap<QString, QByteArray>; // a test server's files by name

// What one finished run gave back. A status of -1 means the run did not start, did not end in time
// or crashed, and its output is then empty.
struct CliResult {
    int status = -1;
    QString out;
    QString err;
};

// One CSV record per line.
QList<QStringList> parseCsv(const QString& text) {
    QList<QStringList> records;
    // A line that csvLineFields cannot read becomes an empty record, so record counts still see
    // it. The text is split on line ends first, so a quoted field holding a line end is not read
    // as one record; the spreadsheet test therefore parses only the rows appended after its own.
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts))
        records << csvLineFields(line).value_or(QStringList{});
    return records;
}

// Address of the WireLog relay in longList, which passes each question on to kNameserver and
// records what was asked.
const QString kRelay = QStringLiteral("127.53.0.17");

} // namespace

// QtTest runs the slots in declaration order, and each *_data slot feeds rows to the slot after
// it; init runs before every test. The tests share the nameserver and the catalogue, but no files.
class TestCli : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void formatsAgree_data();
    void formatsAgree();
    void onlyAvailable();
    void inputSources_data();
    void inputSources();
    void notRegistrable();
    void exitStatus_data();
    void exitStatus();
    void interrupted();
    void endlessInput();
    void badLinesSkipped_data();
    void badLinesSkipped();
    void progressCountsTheList_data();
    void progressCountsTheList();
    void longList_data();
    void longList();
    void interruptThenResume_data();
    void interruptThenResume();
    void resumeRefusesForeignFile_data();
    void resumeRefusesForeignFile();
    void resumeDropsACutRow();
    void resumeReadsSpreadsheetRows();
    void resumeOnAFullDisk();
    void zoneFileAnswers();
    void outputCannotBeWritten_data();
    void outputCannotBeWritten();
    void resultsFileOnAFullDisk();
    void storedValues_data();
    void storedValues();
    void searchSet_data();
    void searchSet();
    void confirm();
    void refreshRegistryList_data();
    void refreshRegistryList();
    void confirmRefreshesOldList();
    void confirmAcrossRuns();
    void deadNameserver();
    void resumeAsksNoRegistryAgain();

private:
    // Starts the built program on the test's settings and resolver configuration.
    void start(QProcess& process, const QStringList& args);
    CliResult run(const QStringList& args, const QByteArray& input = {});
    QStringList fastRun() const;
    // Runs the program to its end while this process's event loop turns (for the relay).
    CliResult runLooping(const QStringList& args);
    QString writeNames(int count);
    // The runs ask WHOIS servers of this table alone.
    bool useWhoisServers(const QMap<QString, QString>& servers);
    // Environment of the next runs beyond the usual: an empty value removes the variable.
    QMap<QString, QString> m_environment;

    // Started once for the whole suite; a test that needs a registry server starts its own inside
    // its body.
    std::unique_ptr<test::NsdServer> m_nsd;
    // init replaces this for each test, and destroying the old QTemporaryDir removes its files, so
    // no test sees another's settings, lists or results.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Writes the settings file the child reads; start flushes it before every launch.
    std::unique_ptr<SettingsStore> m_store;
    // The catalogue that expected columns, names and registry sites are planned from; initTestCase
    // loads it once.
    TldCatalogue m_catalogue;
};

void TestCli::initTestCase() {
    m_nsd = std::make_unique<test::NsdServer>(kNameserver, test::NsdServer::standardZones());
    if (!m_nsd->start()) {
        // A server that failed, or a build that sets NOMISPOT_REQUIRE_NSD, fails the suite;
        // otherwise every test is skipped with the server's reason, since none can run without it.
        if (m_nsd->failed() || qEnvironmentVariableIsSet("NOMISPOT_REQUIRE_NSD"))
            QFAIL(qPrintable(m_nsd->skipReason()));
        QSKIP(qPrintable(m_nsd->skipReason()));
    }
    // Every test launches this program from the build's binary directory.
    QVERIFY(QFile::exists(test::binDir() + QStringLiteral("/nomispot-check")));
    // Expected plans come from the catalogue file in the build directory.
    const Result<LoadedCatalogue> loaded = LoadCatalogue(catalogueFilePath(test::binDir()));
    QVERIFY(loaded);
    m_catalogue = loaded->catalogue;
}

void TestCli::init() {
    // A fresh settings file and resolver configuration for every test.
    m_store.reset();
    // One test's environment overrides must not leak into the next.
    m_environment.clear();
    // The store was dropped just before, so nothing still writes into the old directory when the
    // new QTemporaryDir replaces, and so deletes, it.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Empty, but there: a settings file named on the command line must exist.
    QFile settings(m_dir->filePath(QStringLiteral("Nomispot.ini")));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.close();
    // The store opens the empty file made just above; start passes its path with --settings.
    m_store = std::make_unique<SettingsStore>(settings.fileName());
    QFile resolv(m_dir->filePath(QStringLiteral("resolv.conf")));
    QVERIFY(resolv.open(QIODevice::WriteOnly));
    // The system resolver file names kSilentNameserver, so a run that falls back to the system's
    // nameserver reaches nothing that answers unless the test binds that address itself.
    resolv.write("nameserver " + kSilentNameserver.toLatin1() + "\n");
}

void TestCli::start(QProcess& process, const QStringList& args) {
    // Flushing first lets the child read values the test has just written to the store.
    m_store->flush();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("NOMISPOT_RESOLV_CONF"),
               m_dir->filePath(QStringLiteral("resolv.conf")));
    // The bootstrap file need not exist: only the tests that confirm at registries write it, and
    // confirm shows that a run missing it is refused as bad input.
    env.insert(QStringLiteral("NOMISPOT_RDAP_BOOTSTRAP"),
               m_dir->filePath(QStringLiteral("rdap-dns.json")));
    // The self-test's findings and zone indexes of this test only.
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_dir->filePath(QStringLiteral("cache")));
    // Applied last, so a test can replace the defaults above or, with an empty value, remove one;
    // the refresh tests remove NOMISPOT_RDAP_BOOTSTRAP this way.
    for (auto it = m_environment.begin(); it != m_environment.end(); ++it)
        if (it.value().isEmpty())
            env.remove(it.key());
        else
            env.insert(it.key(), it.value());
    process.setProcessEnvironment(env);
    // The settings path comes before the test's arguments, so a --settings that a test gives comes
    // later and is the one that counts.
    process.start(test::binDir() + QStringLiteral("/nomispot-check"),
                  QStringList{QStringLiteral("--settings"), m_store->path()} + args);
}

bool TestCli::useWhoisServers(const QMap<QString, QString>& servers) {
    QFile table(m_dir->filePath(QStringLiteral("whois-servers.tsv")));
    // A failed open, or a write of nothing, returns false before the environment is touched, so
    // later runs keep the servers they had.
    if (!table.open(QIODevice::WriteOnly) || table.write(test::whoisServersTable(servers)) <= 0)
        return false;
    m_environment.insert(QStringLiteral("NOMISPOT_WHOIS_SERVERS"), table.fileName());
    return true;
}

CliResult TestCli::run(const QStringList& args, const QByteArray& input) {
    QProcess process;
    start(process, args);
    // A program that does not start within 10 s gives the default result, status -1.
    if (!process.waitForStarted(10000))
        return {};
    process.write(input);
    // Closing the write channel gives the child end of file, even when there is no input, so a run
    // that reads names from standard input does not wait for more.
    process.closeWriteChannel();
    // A run that lasts over 60 s is killed, reaped and reported as status -1.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    CliResult result;
    // A crash counts as -1, whatever exit code QProcess reports.
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

QStringList TestCli::fastRun() const {
    // The local test nameserver with a 5 ms delay and 2 retries keeps each run short.
    return {QStringLiteral("--nameserver"), kNameserver,
            QStringLiteral("--delay"),      QStringLiteral("5"),
            QStringLiteral("--retries"),    QStringLiteral("2")};
}

// Each row checks that CSV, plain text and JSON agree with one another and with the window's plan
// for the same text.
void TestCli::formatsAgree_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("tlds"); // empty: the default list
    QTest::addColumn<States>("expected");
    QTest::addColumn<int>("refused"); // what the summary on standard error counts

    QTest::newRow("separately, default list")
        << "taken free" << int(CheckMode::Separately) << QStringList{}
        << States{{"taken.com", "unavailable"},
                  {"free.com", "available"},
                  {"taken.net", "unavailable"},
                  {"free.net", "available"},
                  // Zones the server does not serve are refused: never judged.
                  {"taken.org", "not_checked"},
                  {"free.nu", "not_checked"}}
        << 12;
    // Two words in combinations make four names (taken, takenfree, freetaken, free), twice the two
    // names of the first row, so over the same suffixes the refused count doubles from 12 to 24.
    QTest::newRow("combinations, default list")
        << "taken,free" << int(CheckMode::Combinations) << QStringList{}
        << States{{"taken.com", "unavailable"},   {"takenfree.com", "available"},
                  {"freetaken.com", "available"}, {"free.com", "available"},
                  {"taken.net", "unavailable"},   {"free.tv", "not_checked"}}
        << 24;
    // Of these suffixes the server leaves only zz unserved: three names under it make the 3
    // refused.
    QTest::newRow("given suffixes, unknown tld")
        << "taken free Taken2" << int(CheckMode::Separately)
        << QStringList{"com", "co.uk", "org.uk", "zz"}
        << States{{"taken.com", "unavailable"},   {"free.com", "available"},
                  {"Taken2.com", "unavailable"},  {"taken.co.uk", "unavailable"},
                  {"free.co.uk", "available"},    {"taken.org.uk", "available"},
                  {"free.org.uk", "unavailable"}, {"taken.zz", "not_checked"}}
        << 3;
    // Complete names keep their own suffix even in combinations mode; only taken.zz falls in an
    // unserved zone, hence 1 refused.
    QTest::newRow("complete names")
        << "taken.com free.net taken.zz" << int(CheckMode::Combinations) << QStringList{}
        << States{{"taken.com", "unavailable"},
                  {"free.net", "available"},
                  {"taken.zz", "not_checked"}}
        << 1;
}

void TestCli::formatsAgree() {
    QFETCH(QString, text);
    QFETCH(int, mode);
    QFETCH(QStringList, tlds);
    QFETCH(States, expected);
    QFETCH(int, refused);

    // The mode and suffix options are built once and shared by the three runs below, so the
    // formats are compared on the same check.
    QStringList args = fastRun();
    if (CheckMode(mode) == CheckMode::Combinations)
        args << QStringLiteral("--combinations");
    if (!tlds.isEmpty())
        args << QStringLiteral("--tlds") << tlds.join(u',');
    // Names last: after "--" everything is a name.
    const QStringList nameArgs = QStringList{QStringLiteral("--")} + text.split(u' ');

    const CliResult csv =
        run(args + QStringList{QStringLiteral("--format"), QStringLiteral("csv")} + nameArgs);
    QCOMPARE(csv.status, 0);
    // Standard error holds only the summary line; refused fills both %1 places, so the first row
    // expects "12 not checked: 12 refused by" followed by kNameserver.
    QCOMPARE(csv.err,
             QStringLiteral("%1 not checked: %1 refused by %2.\n").arg(refused).arg(kNameserver));
    const QList<QStringList> records = parseCsv(csv.out);
    QVERIFY(!records.isEmpty());
    // The header fixes the field order indexed below: 0 domain, 1 name, 2 suffix, 3 state, 4
    // registry site, 5 reason, 6 ascii, 7 registry, then status, source and expires.
    QCOMPARE(records.first(),
             (QStringList{"domain", "name", "suffix", "state", "registry_site", "reason", "ascii",
                          "registry", "registry_status", "registry_source", "expires"}));

    // The run the window would make of the same text, with the states the CLI reported.
    RunRequest request{text, CheckMode(mode)};
    if (!tlds.isEmpty())
        request.suffixes = tlds;
    // planRun must accept the same text that the program accepted.
    Result<RunPlan, RunRefusal> plan = planRun(request, m_catalogue);
    QVERIFY(plan);
    const NameTable& names = plan->names;
    const std::vector<ResultColumn>& columns = plan->columns;
    CheckTable& table = plan->candidates;
    // One CSV row per planned candidate, after the header.
    QCOMPARE(records.size() - 1, qsizetype(table.candidateCount()));
    const QMap<QString, CheckState> stateOfWord{{"available", CheckState::Available},
                                                {"unavailable", CheckState::Unavailable},
                                                {"not_checked", CheckState::NotChecked}};
    States got;
    int row = 1;
    // Rows follow the plan suffix by suffix, each suffix listing every name in order; row starts
    // at 1 to pass the header. With 3 names and 4 suffixes, record 5 is the second suffix's second
    // name.
    for (int c = 1; c <= table.colCount(); ++c)
        for (int r = 1; r <= table.nameCount(); ++r, ++row) {
            const QStringList& record = records.at(row);
            CheckItem& item = table.at(c, r);
            QCOMPARE(record.size(), 11);
            QCOMPARE(record[6], record[0]); // ASCII names are sent as typed
            // Without --confirm no registry is asked, so every row says not-asked.
            QCOMPARE(record[7], QStringLiteral("not-asked"));
            // In these runs only a refused candidate carries a reason; every other row leaves it
            // empty.
            QCOMPARE(record[5],
                     record[3] == u"not_checked" ? QStringLiteral("refused") : QString());
            QCOMPARE(record[0], item.domain);
            QCOMPARE(record[1], names.Names[r - 1]);
            QCOMPARE(record[2], columns[std::size_t(c - 1)].suffix);
            QVERIFY2(stateOfWord.contains(record[3]), qPrintable(record[3]));
            // The CLI's state is written into the planned item, so clipboardText below renders the
            // table as the CLI judged it; this is why the table is a non-const reference.
            item.state = stateOfWord.value(record[3]);
            const TldEntry& entry = entryOfCandidate(m_catalogue, item);
            // A suffix whose catalogue entry has no registry site gets an empty field.
            QCOMPARE(record[4], entry.hasRegistrySite() ? entry.registrySite : QString());
            got.insert(item.domain, record[3]);
        }
    // Only the listed domains are checked for their state; other candidates need only agree across
    // formats.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(got.value(it.key()), it.value());

    // Text: the clipboard list, line for line.
    const CliResult plain = run(args + nameArgs);
    QCOMPARE(plain.status, 0);
    // With every CR removed, plain output equals the window's clipboard list of the same table.
    QCOMPARE(plain.out, clipboardText(table, m_catalogue).remove(u'\r'));

    // JSON: the same records.
    const CliResult json =
        run(args + QStringList{QStringLiteral("--format"), QStringLiteral("json")} + nameArgs);
    QCOMPARE(json.status, 0);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json.out.toUtf8(), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonArray array = document.array();
    // One JSON object per CSV data row, in the same order, each with the same eleven fields.
    QCOMPARE(array.size(), records.size() - 1);
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonObject o = array.at(i).toObject();
        const QStringList& record = records.at(i + 1);
        QCOMPARE(o.size(), 11);
        QCOMPARE(o.value("domain").toString(), record[0]);
        QCOMPARE(o.value("name").toString(), record[1]);
        QCOMPARE(o.value("suffix").toString(), record[2]);
        QCOMPARE(o.value("state").toString(), record[3]);
        QCOMPARE(o.value("registry_site").toString(), record[4]);
        QCOMPARE(o.value("reason").toString(), record[5]);
        QCOMPARE(o.value("ascii").toString(), record[6]);
        QCOMPARE(o.value("registry").toString(), record[7]);
        QCOMPARE(o.value("registry_status").toString(), record[8]);
        QCOMPARE(o.value("registry_source").toString(), record[9]);
        QCOMPARE(o.value("expires").toString(), record[10]);
    }
}

void TestCli::onlyAvailable() {
    // Over com, net and zz the two words make six candidates: only free.com and free.net are
    // available, taken is in both served zones, and zz is refused.
    const QStringList args = fastRun() + QStringList{"--tlds", "com,net,zz", "taken", "free"};
    const CliResult all = run(args);
    QCOMPARE(all.status, 0);
    QStringList availableLines;
    for (const QString& line : all.out.split(u'\n', Qt::SkipEmptyParts))
        if (line.contains(QStringLiteral(" is available")))
            availableLines << line;
    // Filtering the plain lines by " is available" gives the expected --only-available output from
    // the program's own full run.
    QCOMPARE(availableLines.size(), 2);

    const CliResult text = run(args + QStringList{"--only-available"});
    QCOMPARE(text.status, 0);
    // With --only-available, plain output is exactly those lines, each ended by a line end.
    QCOMPARE(text.out, availableLines.join(u'\n') + u'\n');

    const CliResult csv = run(args + QStringList{"--only-available", "--format", "csv"});
    const QList<QStringList> records = parseCsv(csv.out);
    // The header and the two available rows; the other four are left out of CSV too.
    QCOMPARE(records.size(), 3);
    QCOMPARE(records[1].value(0), QStringLiteral("free.com"));
    QCOMPARE(records[2].value(0), QStringLiteral("free.net"));
    QCOMPARE(records[1].value(3), QStringLiteral("available"));
    QCOMPARE(records[2].value(3), QStringLiteral("available"));
}

// Every row must give taken, free and Taken2 in that order, however the names are separated
// (commas, semicolons, spaces, line ends) or delivered.
void TestCli::inputSources_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("file"); // written and passed with --file when not empty

    QTest::newRow("arguments") << QStringList{"taken", "free;Taken2"} << QByteArray()
                               << QByteArray();
    QTest::newRow("one argument") << QStringList{"taken, free Taken2"} << QByteArray()
                                  << QByteArray();
    QTest::newRow("standard input")
        << QStringList{} << QByteArray("taken\nfree  Taken2\n") << QByteArray();
    QTest::newRow("standard input, CR LF, no last line end")
        << QStringList{} << QByteArray("taken\r\nfree,Taken2") << QByteArray();
    // With --file given, standard input is not read: "ignored" never becomes a name.
    QTest::newRow("file") << QStringList{} << QByteArray("ignored")
                          << QByteArray("taken\nfree\nTaken2\n");
    // Names in arguments come before the file's; the file's blank line and CRLF ends add no name.
    QTest::newRow("arguments then file")
        << QStringList{"taken"} << QByteArray() << QByteArray("free\r\n\r\nTaken2\r\n");
}

void TestCli::inputSources() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, file);

    // Only com is asked, so each name gives one row.
    QStringList args = fastRun() + QStringList{"--tlds", "com", "--format", "csv"};
    if (!file.isEmpty()) {
        const QString path = m_dir->filePath(QStringLiteral("names.txt"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(file);
        f.close();
        args << QStringLiteral("--file") << path;
    }
    const CliResult result = run(args + arguments, input);
    QCOMPARE(result.status, 0);
    const QList<QStringList> records = parseCsv(result.out);
    // The header and three rows; a fourth row would mean a separator was read as a name.
    QCOMPARE(records.size(), 4);
    // Case is kept: Taken2 stays as typed in both the domain and the name.
    QCOMPARE(records[1].mid(0, 4), (QStringList{"taken.com", "taken", "com", "unavailable"}));
    QCOMPARE(records[2].mid(0, 4), (QStringList{"free.com", "free", "com", "available"}));
    QCOMPARE(records[3].mid(0, 4), (QStringList{"Taken2.com", "Taken2", "com", "unavailable"}));
}

// Status 0 means the check ran, 1 that input or options were refused before any query, 2 that the
// network could not be used; message must be all of standard error.
void TestCli::exitStatus_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message"); // expected on standard error

    QStringList words;
    // 46 words, w0 to w45, for the combination limits below.
    for (int i = 0; i < 46; ++i)
        words << QStringLiteral("w%1").arg(i);
    // Where the illegal character is: the argument, or the line of the input.
    const auto illegal = [](const QString& where) {
        // The shared message breaks its lines with CRs; the program prints them as line ends, so
        // the expectation does the same.
        return illegalCharactersMessage().replace(u'\r', u'\n') +
               QStringLiteral("\n(%1)\n").arg(where);
    };

    // A run that completes with refusals still exits 0 and reports them on standard error.
    QTest::newRow("completed")
        << QStringList{"--tlds", "zz", "taken"} << QByteArray() << 0
        << QStringLiteral("1 not checked: 1 refused by %1.\n").arg(kNameserver);
    // A fullwidth full stop in a suffix is taken as a dot: the run completes with nothing refused.
    QTest::newRow("suffix with a fullwidth full stop")
        << QStringList{"--tlds", QString::fromUtf8("co．uk"), "taken"} << QByteArray() << 0
        << QString();
    // Input of nothing but blanks gives no name and no error.
    QTest::newRow("nothing but blanks") << QStringList{} << QByteArray("  \n\n") << 0 << QString();
    // The time-out is checked before any network use, and the refusal points to --help.
    QTest::newRow("registry time-out out of range")
        << QStringList{"--confirm", "--registry-timeout", "0", "free"} << QByteArray() << 1
        << QStringLiteral(
               "--registry-timeout takes seconds from 1 to 120.\nTry 'nomispot-check --help'.\n");
    // The second argument holds the underscore, so the message names "argument 2".
    QTest::newRow("illegal argument")
        << QStringList{"foo", "foo_bar"} << QByteArray() << 1 << illegal("argument 2");
    // Letters of any script pass the reader; a name they cannot make a label of is named.
    QTest::newRow("a label no domain can have")
        << QStringList{QString::fromUtf8("a\u200db")} << QByteArray() << 1
        << illegalCharactersMessage().replace(u'\r', u'\n') +
               QString::fromUtf8("\n\"a\u200db\" cannot be part of a domain name: a zero-width "
                                 "joiner or non-joiner is not allowed there\n");
    // Checked, and not registrable: no refusal, nothing left unchecked.
    QTest::newRow("a name starting with a hyphen")
        << QStringList{"--tlds", "com", "--", "ok", "-abc"} << QByteArray() << 0 << QString();
    // Junk without line ends cannot be skipped line by line: it ends the list.
    QTest::newRow("NUL bytes without end")
        << QStringList{"--file", "/dev/zero"} << QByteArray() << 1
        << QStringLiteral("/dev/zero is not a list of names: line 1 runs on for more than 1 MiB "
                          "without a line end, and holds a character no name may hold "
                          "(U+0000).\n");
    // Seventeen words in combinations mode already exceed the limit; the message carries the count
    // worked out as 17 * 17 * 8.
    QTest::newRow("too many combinations")
        << QStringList{"--combinations"} + words.mid(0, 17) << QByteArray() << 1
        << tooManyCombinationsMessage(17 * 17 * 8).replace(u'\r', u'\n') + u'\n';
    // All 46 words are refused the same way, with their own count, before any table is filled.
    QTest::newRow("name table overflow")
        << QStringList{"--combinations"} + words << QByteArray() << 1
        << tooManyCombinationsMessage(46 * 46 * 8).replace(u'\r', u'\n') + u'\n';
    // A run takes 2048 / columns names; one name with more columns than that is refused.
    QStringList suffixes;
    // 2049 suffixes for the single name x need 2049 candidates, one more than a run holds.
    for (int i = 0; i < 2049; ++i)
        suffixes << QStringLiteral("s%1").arg(i);
    QTest::newRow("one name over the limit")
        << QStringList{"--tlds", suffixes.join(u','), "x"} << QByteArray() << 1
        << tooManyCombinationsMessage(2049).replace(u'\r', u'\n') + u'\n';
    // 1 ms is the smallest delay accepted; the next three rows show 0, 1001 and a word refused.
    QTest::newRow("delay of 1 ms")
        << QStringList{"--delay", "1", "--tlds", "zz", "taken"} << QByteArray() << 0
        << QStringLiteral("1 not checked: 1 refused by %1.\n").arg(kNameserver);
    QTest::newRow("delay too short") << QStringList{"--delay", "0", "x"} << QByteArray() << 1
                                     << "Please select a number from 1 to 1000 ms.\n";
    QTest::newRow("delay too long") << QStringList{"--delay", "1001", "x"} << QByteArray() << 1
                                    << "Please select a number from 1 to 1000 ms.\n";
    QTest::newRow("delay not a number") << QStringList{"--delay", "soon", "x"} << QByteArray() << 1
                                        << "Please select a number from 1 to 1000 ms.\n";
    QTest::newRow("expiry without confirm") << QStringList{"--expiry", "x"} << QByteArray() << 1
                                            << "--expiry works with --confirm.\n"
                                               "Try 'nomispot-check --help'.\n";
    // The command line takes only 1 to 10 retries, while a stored 0 is run as it stands (see
    // storedValues).
    QTest::newRow("no retries") << QStringList{"--retries", "0", "x"} << QByteArray() << 1
                                << "Please select from 1 to 10 retries.\n";
    QTest::newRow("too many retries") << QStringList{"--retries", "11", "x"} << QByteArray() << 1
                                      << "Please select from 1 to 10 retries.\n";
    QTest::newRow("unknown option") << QStringList{"--bogus", "x"} << QByteArray() << 1
                                    << "Unknown option 'bogus'.\nTry 'nomispot-check --help'.\n";
    // The formats accepted are text, csv, json and jsonl.
    QTest::newRow("unknown format") << QStringList{"--format", "xml", "x"} << QByteArray() << 1
                                    << "Unknown format \"xml\": use text, csv, json or jsonl.\n"
                                       "Try 'nomispot-check --help'.\n";
    // One empty entry between commas makes the whole suffix list unusable.
    QTest::newRow("empty suffix") << QStringList{"--tlds", "com,,net", "x"} << QByteArray() << 1
                                  << "Unusable TLD list \"com,,net\": give suffixes such as "
                                     "com,net,co.uk.\nTry 'nomispot-check --help'.\n";
    // A list file that cannot be opened is bad input, status 1, with the system's reason.
    QTest::newRow("missing file")
        << QStringList{"--file", "/nonexistent/names.txt"} << QByteArray() << 1
        << "Cannot read /nonexistent/names.txt: No such file or directory\n";
    // The test's own --settings comes first; the last one given counts.
    QTest::newRow("missing settings file")
        << QStringList{"--settings", "/nonexistent/Nomispot.ini", "x"} << QByteArray() << 1
        << "Cannot read the settings file /nonexistent/Nomispot.ini: No such file or directory\n";
    // Read without end, it would never let the check start.
    QTest::newRow("settings file is a device")
        << QStringList{"--settings", "/dev/zero", "x"} << QByteArray() << 1
        << "Cannot read the settings file /dev/zero: it is a device, not a file\n";
    // Empty: the system's nameserver (the test's resolv.conf names one where nothing listens).
    QTest::newRow("empty nameserver: the system's, dead")
        << QStringList{"--nameserver", "", "x"} << QByteArray() << 2
        << QStringLiteral("Nothing answers at %1:53 (connection refused): is a DNS server running "
                          "there?\n")
               .arg(kSilentNameserver);
    // A port outside 1 to 65535 is a network failure with status 2, not a refused option.
    QTest::newRow("nameserver with a bad port")
        << QStringList{"--nameserver", "192.0.2.1:99999", "x"} << QByteArray() << 2
        << networkFailureMessage("192.0.2.1:99999", "the port must be a number from 1 to 65535")
                   .replace(u'\r', u'\n') +
               u'\n';
}

// Names no registry takes: the hyphen rule before asking, a reservation once NXDOMAIN comes.
void TestCli::notRegistrable() {
    // "--" makes "-abc" a name rather than an option.
    const CliResult csv = run(fastRun() + QStringList{"--tlds", "com", "--format", "csv", "--",
                                                      "-abc", "q", "taken", "free"});
    QCOMPARE(csv.status, 0);
    // Names that cannot be registered are judged, not refused, so no summary line appears.
    QCOMPARE(csv.err, QString());
    const QList<QStringList> records = parseCsv(csv.out);
    // The header and one row for each of the four names under com.
    QCOMPARE(records.size(), 5);
    const auto stateAndReason = [&](int row) {
        return records.at(row).at(3) + u'|' + records.at(row).at(5);
    };
    QCOMPARE(stateAndReason(1),
             QStringLiteral("not_registrable|a name cannot start with a hyphen"));
    QCOMPARE(stateAndReason(2),
             QStringLiteral("not_registrable|reserved by the registry (single-character names "
                            "under .com and .net)"));
    QCOMPARE(stateAndReason(3), QStringLiteral("unavailable|"));
    QCOMPARE(stateAndReason(4), QStringLiteral("available|"));
    const CliResult text = run(fastRun() + QStringList{"--tlds", "com", "--", "-abc"});
    // Plain output gives the hyphen rule in words as the reason.
    QCOMPARE(text.out, QStringLiteral(
                           "-abc.com cannot be registered (a name cannot start with a hyphen).\n"));
}

void TestCli::exitStatus() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(int, status);
    QFETCH(QString, message);

    const CliResult result = run(fastRun() + arguments, input);
    QCOMPARE(result.status, status);
    QCOMPARE(result.err, message);
    // A run refused before it starts writes no results at all.
    if (status != 0)
        QCOMPARE(result.out, QString()); // no results for a run that never started
}

void TestCli::interrupted() {
    QProcess process;
    // A second a query: the run lasts 15 s unless interrupted.
    start(process, {"--nameserver", kNameserver, "--delay", "1000", "--retries", "1", "--progress",
                    "--tlds", "com,zz", "taken"});
    QVERIFY(process.waitForStarted());
    process.closeWriteChannel();
    QString progress;
    // Each read drains standard error, so the text is gathered into progress; the wait ends once
    // the first of the two candidates is done.
    QTRY_VERIFY_WITH_TIMEOUT(
        (progress += QString::fromUtf8(process.readAllStandardError())).contains("1/2 done"),
        10000);
    // SIGINT is sent directly, as Ctrl+C would send it; QProcess::terminate would send SIGTERM
    // instead.
    QCOMPARE(::kill(static_cast<pid_t>(process.processId()), SIGINT), 0);
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // 130 is the shell's value for an end by SIGINT (128 + 2), here returned through a normal
    // exit.
    QCOMPARE(process.exitCode(), 130);
    // The answer that came is kept; the unanswered query is not checked, as cancelled.
    QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()),
             QStringLiteral("taken.com is unavailable.\ntaken.zz was not checked.\n"));
    // The summary comes after the exit and is added to what was gathered.
    progress += QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(progress.contains(QStringLiteral("1 not checked: 1 cancelled.")),
             qPrintable(progress));
}

// Standard output redirected to a file takes a run's rows whole or not at all: the file ends
// with the last whole run, never in part of a row.
void TestCli::resultsFileOnAFullDisk() {
    test::SmallDisk disk;
    NOMISPOT_REQUIRE_SMALL_DISK(disk);
    QVERIFY(disk.fill(4096)); // room for the header and some rows, not all
    const QString path = disk.filePath(QStringLiteral("results.csv"));
    QStringList names;
    // 300 names under com form a single run, so its rows go out together and do not fit.
    for (int i = 0; i < 300; ++i)
        names << QStringLiteral("n%1").arg(i);
    QProcess process;
    // Standard output goes straight to a file on the nearly full disk, not through the test.
    process.setStandardOutputFile(path);
    start(process, QStringList{"--nameserver", kNameserver, "--delay", "1", "--tlds", "com",
                               "--format", "csv"} +
                       names);
    QVERIFY(process.waitForStarted());
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(30000));
    // Status 3: the results could not be written.
    QCOMPARE(process.exitCode(), 3);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(err.startsWith(QStringLiteral("Cannot write the results: %1\n")
                                .arg(QString::fromLocal8Bit(std::strerror(ENOSPC)))),
             qPrintable(err));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Only the header fit; none of the run's rows reached the file.
    QCOMPARE(file.readAll(), csvHeader().toUtf8() + '\n');
}

void TestCli::storedValues_data() {
    QTest::addColumn<QString>("storedNameserver"); // empty: none stored
    QTest::addColumn<QString>("storedRetries");    // empty: none stored
    QTest::addColumn<QString>("systemNameserver");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("state"); // of taken.com

    // good answers; silent is bound by the test and never answers, so a question there goes
    // unanswered rather than refused.
    const QString good = kNameserver, silent = kSilentNameserver;
    QTest::newRow("stored nameserver") << good << "" << silent << QStringList{} << "unavailable";
    QTest::newRow("system nameserver when none stored")
        << ""
        << "" << good << QStringList{} << "unavailable";
    // A stored nameserver comes before the system's: the silent one is asked, and with 1 retry
    // taken.com ends not_checked.
    QTest::newRow("stored nameserver before the system's")
        << silent << "1" << good << QStringList{} << "not_checked";
    // A --nameserver argument comes before the stored one.
    QTest::newRow("given nameserver before the stored one")
        << silent << "" << silent << QStringList{"--nameserver", good} << "unavailable";
    // The program runs a stored 0 as it stands: nothing is sent.
    QTest::newRow("stored retries") << good << "0" << silent << QStringList{} << "not_checked";
    // --retries 1 overrides the stored 0.
    QTest::newRow("given retries before the stored ones")
        << good << "0" << silent << QStringList{"--retries", "1"} << "unavailable";
}

void TestCli::storedValues() {
    QFETCH(QString, storedNameserver);
    QFETCH(QString, storedRetries);
    QFETCH(QString, systemNameserver);
    QFETCH(QStringList, arguments);
    QFETCH(QString, state);

    const QString main = QString::fromLatin1(kSectionMain);
    // The delay is stored because these runs pass no fastRun options.
    m_store->write(main, QStringLiteral("delay"), QStringLiteral("5"));
    if (!storedNameserver.isEmpty())
        m_store->write(main, QStringLiteral("dns"), storedNameserver);
    if (!storedRetries.isEmpty())
        m_store->write(main, QStringLiteral("retries"), storedRetries);
    QFile resolv(m_dir->filePath(QStringLiteral("resolv.conf")));
    QVERIFY(resolv.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The resolver file has a comment and a search line before its first nameserver line, which
    // uses a tab, and names the silent address second; the row without a stored nameserver expects
    // the first one to be used.
    resolv.write("# written by the test\nsearch example.org\nnameserver\t" +
                 systemNameserver.toLatin1() + "\nnameserver " + kSilentNameserver.toLatin1() +
                 "\n");
    resolv.close();

    QUdpSocket silent;
    // Binding port 53 on the silent address keeps questions there unanswered instead of refused,
    // so they end as not_checked and the run does not fail as a network failure; the socket stays
    // bound until the test ends.
    QVERIFY(silent.bind(QHostAddress(kSilentNameserver), 53));
    const CliResult result =
        run(arguments + QStringList{"--tlds", "com", "--format", "csv", "taken"});
    // Every row completes with status 0, even when nothing was answered.
    QCOMPARE(result.status, 0);
    const QList<QStringList> records = parseCsv(result.out);
    QCOMPARE(records.size(), 2);
    QCOMPARE(records[1].value(3), state);
    // Nothing asked at all is said, with what to change.
    if (storedRetries == u"0" && arguments.isEmpty())
        QCOMPARE(result.err, QStringLiteral("Nothing was asked: the number of retries is 0; choose "
                                            "1 to 10 (--retries). 1 not checked: 1 not sent.\n"));
}

void TestCli::searchSet_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("user");

    QTest::newRow("default list, whatever was chosen") << QStringList{} << false;
    QTest::newRow("personal selection") << QStringList{"--selection"} << true;
}

void TestCli::searchSet() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, user);

    // The personal selection as the domain dialog stores it: com and uk.
    TldCatalogue catalogue = m_catalogue;
    for (int i = 0; i < catalogue.count; ++i)
        catalogue[i].selected = catalogue[i].tld == u"com" || catalogue[i].tld == u"uk" ? 1 : 0;
    SaveTldSelection(*m_store, catalogue);
    // The stored choice is to use the selection, yet without --selection the run keeps to the
    // default list.
    writeUseUserDomains(*m_store, true);

    const CliResult result = run(fastRun() + arguments + QStringList{"--format", "csv", "taken"});
    QCOMPARE(result.status, 0);
    QStringList suffixes;
    States states;
    for (const QStringList& record : parseCsv(result.out).mid(1)) {
        suffixes << record.value(2);
        states.insert(record.value(0), record.value(3));
    }
    QStringList expected;
    // Expected suffixes come from planColumns over the modified catalogue, in the order the CSV
    // rows give them for the single name.
    for (const ResultColumn& column :
         planColumns(true, user ? SearchSet::Selection : SearchSet::DefaultList, catalogue))
        expected << column.suffix;
    QCOMPARE(suffixes, expected);
    if (user) {
        // Selecting uk brings in suffixes under it such as co.uk and org.uk, each judged by the
        // test zones.
        QVERIFY(expected.contains(QStringLiteral("co.uk")));
        QCOMPARE(states.value("taken.co.uk"), QStringLiteral("unavailable"));
        QCOMPARE(states.value("taken.org.uk"), QStringLiteral("available"));
    }
    QCOMPARE(states.value("taken.com"), QStringLiteral("unavailable"));
}

// Input without end: reading stops once it holds more names than a run takes.
void TestCli::confirm() {
    // held.com is registered but not in the zone; the registries know no other name. The
    // bootstrap knows com and net, on two hosts, but not uk: its registry answers over WHOIS, in
    // Nominet's layout.
    test::RdapServer comRegistry(
        QStringLiteral("127.0.0.64"),
        {{"held.com.json", test::rdapDomainJson("held.com", "Example Registrar",
                                                "2020-01-01T00:00:00Z", "2030-01-01T00:00:00Z")},
         {"taken.com.json", test::rdapDomainJson("taken.com", "Example Registrar",
                                                 "2001-01-01T00:00:00Z", "2029-05-06T00:00:00Z")}});
    // The net registry is hostile: a status that is a spreadsheet formula with a terminal escape
    // in it, and a reason phrase that would set the terminal's title.
    test::RdapServer netRegistry(QStringLiteral("127.0.0.65"),
                                 {{"held.net.json",
                                   R"({"objectClassName": "domain", "ldhName": "held.net",
              "status": ["=HYPERLINK(\"http://x\")\u001b[2J", "active"]})"},
                                  {"free.net.status", "503 \x1b]0;owned\x07 Down"}});
    // WHOIS server for uk that knows only held.co.uk, answering with a multi-line record in CRLF
    // lines.
    test::LoopbackWhois ukRegistry(
        QStringLiteral("127.0.0.68"),
        {{"held.co.uk", "\r\n    Domain name:\r\n        held.co.uk\r\n\r\n"
                        "    Registrar:\r\n        Example Registrar [Tag = EXAMPLE]\r\n\r\n"
                        "    Relevant dates:\r\n        Registered on: 01-Jan-2001\r\n"
                        "        Expiry date:  01-Feb-2031\r\n"
                        "        Last updated:  02-Jan-2026\r\n\r\n"
                        "    Registration status:\r\n"
                        "        Registered until expiry date.\r\n"}});
    NOMISPOT_REQUIRE_SERVER_RUNNING(comRegistry);
    NOMISPOT_REQUIRE_SERVER_RUNNING(netRegistry);
    NOMISPOT_REQUIRE_SERVER_RUNNING(ukRegistry);
    // Only uk goes to WHOIS; com and net go to RDAP through the bootstrap written next.
    QVERIFY(useWhoisServers({{"uk", ukRegistry.address()}}));
    QVERIFY(
        test::writeRdapBootstrap(m_dir->filePath(QStringLiteral("rdap-dns.json")),
                                 {{"com", comRegistry.baseUrl()}, {"net", netRegistry.baseUrl()}}));

    // Three names over three suffixes give nine candidates; only the available and the held ones
    // are asked at a registry.
    const CliResult csv = run(fastRun() + QStringList{"--confirm", "--format", "csv", "--tlds",
                                                      "com,net,co.uk", "held", "free", "taken"});
    QCOMPARE(csv.status, 0);
    // domain -> state, reason, registry, registry_status, registry_source, expires
    QMap<QString, QStringList> rows;
    for (const QStringList& record : parseCsv(csv.out).mid(1))
        rows.insert(record.value(0), {record.value(3), record.value(5), record.value(7),
                                      record.value(8), record.value(9), record.value(10)});
    // taken.* are in DNS and so never asked; free.* are asked to confirm they are free; held.* are
    // absent from DNS but found, so they turn unavailable. The net status loses its escape
    // character and gains a leading apostrophe, and free.net's HTTP 503 leaves it available with
    // an unknown registry answer.
    const QMap<QString, QStringList> expected{
        {"held.com",
         {"unavailable", "registered, not in DNS", "found",
          "client hold, client transfer prohibited", "rdap", "2030-01-01"}},
        {"free.com", {"available", "", "not-found", "", "rdap", ""}},
        {"taken.com", {"unavailable", "", "not-asked", "", "", ""}},
        {"held.net",
         {"unavailable", "registered, not in DNS", "found", "'=HYPERLINK(\"http://x\")[2J, active",
          "rdap", ""}},
        {"free.net",
         {"available", "", "unknown", "the registry answered HTTP 503 ]0;owned Down", "rdap", ""}},
        {"taken.net", {"unavailable", "", "not-asked", "", "", ""}},
        {"held.co.uk",
         {"unavailable", "registered, not in DNS", "found", "Registered until expiry date.",
          "whois", "2031-02-01"}},
        {"free.co.uk", {"available", "", "not-found", "", "whois", ""}},
        {"taken.co.uk", {"unavailable", "", "not-asked", "", "", ""}},
    };
    QCOMPARE(rows, expected);
    // free.com and free.co.uk are the 2 confirmed, the three held names the 3 registered, free.net
    // the 1 not confirmed, with the reason in its cleaned form.
    QCOMPARE(csv.err,
             QStringLiteral("Registries: 2 free confirmed, 3 registered but not in DNS, 1 not "
                            "confirmed (the registry answered HTTP 503 ]0;owned Down).\n"));
    // No escape character reaches standard output or standard error.
    QVERIFY(!csv.out.contains(u'\x1b') && !csv.err.contains(u'\x1b'));

    // One question a second to each host at most; both hosts asked side by side.
    const std::vector<test::RdapServer::Request> com = comRegistry.requests();
    // held.com and free.com are the two questions to the com host.
    QCOMPARE(com.size(), std::size_t(2));
    // The two questions must be about a second apart; 0.9 s leaves room for timing slack.
    QVERIFY2(com[1].seconds - com[0].seconds > 0.9,
             qPrintable(QString::number(com[1].seconds - com[0].seconds)));
    const std::vector<test::RdapServer::Request> net = netRegistry.requests();
    QCOMPARE(net.size(), std::size_t(2));
    // The net host's first question comes before the com host's second, so the hosts are not asked
    // one after the other.
    QVERIFY(net[0].seconds < com[1].seconds);

    // With --expiry the taken names are asked too: they stay taken and gain their end.
    const CliResult expiry = run(fastRun() + QStringList{"--confirm", "--expiry", "--format", "csv",
                                                         "--tlds", "com", "taken"});
    QCOMPARE(expiry.status, 0);
    // Registry fields start at index 7: registry, status, source, expires.
    const QStringList taken = parseCsv(expiry.out).value(1);
    // With --expiry taken.com is asked too; it stays unavailable and gains the expiry date of its
    // RDAP record.
    QCOMPARE(taken.mid(3, 1) + taken.mid(7),
             (QStringList{"unavailable", "found", "client hold, client transfer prohibited", "rdap",
                          "2029-05-06"}));

    // A bootstrap file that cannot be read is bad input, before any query.
    QVERIFY(QFile::remove(m_dir->filePath(QStringLiteral("rdap-dns.json"))));
    const CliResult missing = run(fastRun() + QStringList{"--confirm", "free"});
    // Status 1: a missing bootstrap is refused before any query.
    QCOMPARE(missing.status, 1);
    QVERIFY2(missing.err.startsWith(QStringLiteral("Cannot read the registry list")),
             qPrintable(missing.err));
}

void TestCli::refreshRegistryList_data() {
    QTest::addColumn<ServedFiles>("files"); // the server's; dns.json the list
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("report"); // how the report starts
    QTest::addColumn<bool>("saved");

    // A list published today, so it is newer than the shipped one whenever the test runs.
    const QByteArray newer = R"({"publication": ")" +
                             QDate::currentDate().toString(Qt::ISODate).toLatin1() +
                             R"(T00:00:00Z", "services": [[["com"], ["https://reg.example/"]]]})";
    // Reports of a failed or unchanged refresh begin with the shipped list's date.
    const QString snapshot = QStringLiteral("Registry list of 2026-07-23; ");
    // Only rows where a new list came expect the user's copy to be saved.
    QTest::newRow("newer") << ServedFiles{{"dns.json", newer}} << QStringList{} << 0
                           << "Registry list refreshed: " +
                                  QDate::currentDate().toString(Qt::ISODate) + u'.'
                           << true;
    QTest::newRow("not modified")
        << ServedFiles{{"dns.json", newer}, {"dns.json.modified", "Mon, 01 Jan 2018 00:00:00 GMT"}}
        << QStringList{} << 0 << snapshot + "no newer one (127.0.0.92 has not changed it since)."
        << false;
    // The server has no file, answers 404, and the run ends with status 2 as a network failure.
    QTest::newRow("404") << ServedFiles{} << QStringList{} << 2
                         << snapshot + "refresh failed: 127.0.0.92 answered HTTP 404 Not Found."
                         << false;
    // Truncated JSON is rejected as not a registry list, and nothing is saved.
    QTest::newRow("garbage") << ServedFiles{{"dns.json", "{\"services\": 3"}} << QStringList{} << 2
                             << snapshot + "refresh failed: the file from 127.0.0.92 is not a "
                                           "registry list: not JSON"
                             << false;
    // With names, the check follows; a failed refresh still says the network failed.
    QTest::newRow("with names") << ServedFiles{{"dns.json", newer}}
                                << QStringList{"--tlds", "com", "free"} << 0
                                << "Registry list refreshed: " << true;
    // A failed refresh still gives status 2 even though the check itself runs.
    QTest::newRow("with names, failed") << ServedFiles{} << QStringList{"--tlds", "com", "free"}
                                        << 2 << snapshot + "refresh failed: " << false;
}

// --refresh-registry-list fetches the list whether due or not, reports what came of it and says
// in its status whether it failed.
void TestCli::refreshRegistryList() {
    QFETCH(ServedFiles, files);
    QFETCH(QStringList, names);
    QFETCH(int, status);
    QFETCH(QString, report);
    QFETCH(bool, saved);
    test::RdapServer server(QStringLiteral("127.0.0.92"), files);
    NOMISPOT_REQUIRE_SERVER_RUNNING(server);
    const QString data = m_dir->filePath(QStringLiteral("data"));
    // Where the program keeps the date of its last refresh attempt, under XDG_DATA_HOME.
    const QString record = data + QStringLiteral("/nomispot/rdap-dns.last-refresh");
    QVERIFY(QDir().mkpath(data + QStringLiteral("/nomispot")));
    // Tried today already: forced all the same.
    QVERIFY(test::writeTextFile(record, QDate::currentDate().toString(Qt::ISODate)));
    // Replacing m_environment removes NOMISPOT_RDAP_BOOTSTRAP (empty value), so the program keeps
    // its list in the data directory and fetches from the test server's URL.
    m_environment = {{"XDG_DATA_HOME", data},
                     {"NOMISPOT_RDAP_BOOTSTRAP", QString()},
                     {"NOMISPOT_RDAP_BOOTSTRAP_URL", server.baseUrl() + "dns.json"}};

    const CliResult result =
        run(fastRun() + QStringList{"--refresh-registry-list", "--format", "csv"} + names);
    QCOMPARE(result.status, status);
    // One fetch per run in every row, due or not.
    QCOMPARE(server.requests().size(), std::size_t(1));
    const QString user = data + QStringLiteral("/nomispot/rdap-dns.json");
    // The user's copy is saved only when a newer list came.
    QCOMPARE(QFile::exists(user), saved);
    if (names.isEmpty()) {
        // Alone: the report is all there is, on standard error only when it failed.
        const QString reported = status == 0 ? result.out : result.err;
        // Exactly one line, the report, ending in a full stop.
        QVERIFY2(reported.startsWith(report) && reported.endsWith(QStringLiteral(".\n")) &&
                     reported.count(u'\n') == 1,
                 qPrintable(reported));
        // The other stream stays empty.
        QCOMPARE(status == 0 ? result.err : result.out, QString());
        return;
    }
    // With names, the report leads standard error and the check's CSV rows go to standard output.
    QVERIFY2(result.err.startsWith(report), qPrintable(result.err));
    const QList<QStringList> rows = parseCsv(result.out);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(1).value(0), QStringLiteral("free.com"));
    QCOMPARE(rows.at(1).value(3), QStringLiteral("available"));
}

// The shipped list is over a month old: --confirm tries a refresh first, once a day, and its
// summary says which list it used when that failed.
void TestCli::confirmRefreshesOldList() {
    // A server with no files: every fetch gets 404.
    test::RdapServer server(QStringLiteral("127.0.0.92"), {});
    NOMISPOT_REQUIRE_SERVER_RUNNING(server);
    const QString data = m_dir->filePath(QStringLiteral("data"));
    m_environment = {{"XDG_DATA_HOME", data},
                     {"NOMISPOT_RDAP_BOOTSTRAP", QString()},
                     {"NOMISPOT_RDAP_BOOTSTRAP_URL", server.baseUrl() + "dns.json"}};
    // .zz has no registry: nothing but the refresh goes out.
    const QStringList args = fastRun() + QStringList{"--confirm", "--tlds", "zz", "free"};
    const CliResult first = run(args);
    // The failed refresh does not fail the run: status stays 0, and the summary ends with the list
    // used.
    QCOMPARE(first.status, 0);
    QVERIFY2(first.err.endsWith(QStringLiteral("Registry list of 2026-07-23; refresh failed: "
                                               "127.0.0.92 answered HTTP 404 Not Found.\n")),
             qPrintable(first.err));
    // One request, the refresh; zz has no registry to ask.
    QCOMPARE(server.requests().size(), std::size_t(1));

    const CliResult second = run(args);
    QCOMPARE(second.status, 0);
    // The second run on the same day does not try again: no report and no new request.
    QVERIFY2(!second.err.contains(QStringLiteral("Registry list")), qPrintable(second.err));
    QCOMPARE(server.requests().size(), std::size_t(1));
}

// Nothing listens at the nameserver's address: the check says so within seconds and ends as one
// that cannot use the network, however long the list.
void TestCli::deadNameserver() {
    QElapsedTimer clock;
    clock.start();
    // 500 names under two suffixes make 1000 candidates; at 50 ms apart that alone would take 50
    // s, so ending within 10 s shows the run stops once the refusal is seen.
    const CliResult result = run({"--nameserver", kDeadNameserver, "--delay", "50", "--tlds",
                                  "com,net", "--file", writeNames(500)});
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    // Status 2: the network cannot be used.
    QCOMPARE(result.status, 2);
    QVERIFY2(result.err.contains(QStringLiteral("Nothing answers at %1:53 (connection refused): is "
                                                "a DNS server running there?\n")
                                     .arg(kDeadNameserver)),
             qPrintable(result.err));
}

// A list longer than a run, confirmed: one client for the whole session paces the WHOIS host
// across runs, the last free name of the first run and the free name of the second at least the
// interval (2 s) apart.
void TestCli::confirmAcrossRuns() {
    // A WHOIS host with no records: each name asked is not found.
    test::LoopbackWhois registry(QStringLiteral("127.0.0.69"), {});
    NOMISPOT_REQUIRE_SERVER_RUNNING(registry);
    QVERIFY(useWhoisServers({{"com", registry.address()}}));
    // An empty bootstrap leaves no RDAP registry, so com goes to the WHOIS table above.
    QVERIFY(test::writeRdapBootstrap(m_dir->filePath(QStringLiteral("rdap-dns.json")), {}));
    // Every name but the last of each run is in the zone file: answered without a query.
    const int names = kMaxCombinations + 1;
    QFile zone(m_dir->filePath(QStringLiteral("com.zone")));
    QFile list(m_dir->filePath(QStringLiteral("names.txt")));
    QVERIFY(zone.open(QIODevice::WriteOnly) && list.open(QIODevice::WriteOnly));
    zone.write("$ORIGIN com.\n$TTL 3600\n@ SOA ns.com. admin.com. 2026072301 1 1 1 1\n");
    for (int i = 0; i < names; ++i) {
        list.write("n" + QByteArray::number(i) + '\n');
        // The zone holds n0 to n(kMaxCombinations - 2), leaving out the last name of the first run
        // and the only name of the second; the list has kMaxCombinations + 1 names in all.
        if (i < kMaxCombinations - 1)
            zone.write("n" + QByteArray::number(i) + " NS ns.example.\n");
    }
    zone.close();
    list.close();

    // No question reaches the silent nameserver: every candidate is under com and answered from
    // the zone file.
    const CliResult result = run({"--nameserver", kSilentNameserver, "--delay", "1", "--retries",
                                  "1", "--tlds", "com", "--zone-file", zone.fileName(), "--confirm",
                                  "--format", "csv", "--file", list.fileName()});
    QCOMPARE(result.status, 0);
    const QList<QStringList> records = parseCsv(result.out);
    // The header and one row per name, across both runs.
    QCOMPARE(records.size(), names + 1);
    // The two names outside the zone: free by the zone file, and not found at the registry.
    for (const QStringList& record : {records.at(names - 1), records.at(names)})
        QCOMPARE(record.mid(3, 1) + record.mid(7, 1), (QStringList{"available", "not-found"}));
    std::vector<test::LoopbackWhois::Event> asked;
    for (const test::LoopbackWhois::Event& event : registry.events())
        if (!event.done)
            asked.push_back(event);
    QCOMPARE(asked.size(), std::size_t(2));
    // With 2048 names to a run, as these lines assume, the two questions are for n2047.com and
    // n2048.com.
    QCOMPARE(asked[0].line + u' ' + asked[1].line, QStringLiteral("n2047.com n2048.com"));
    // The second question waits out the 2 s interval although it belongs to another run.
    QVERIFY2(asked[1].seconds - asked[0].seconds >= 2.0,
             qPrintable(QString::number(asked[1].seconds - asked[0].seconds)));
}

// Completing a file with --confirm --expiry: the domains it has rows for are neither asked at
// their registry nor written again.
void TestCli::resumeAsksNoRegistryAgain() {
    test::RdapServer registry(
        QStringLiteral("127.0.0.70"),
        {{"taken.com.json", test::rdapDomainJson("taken.com", "Example Registrar",
                                                 "2001-01-01T00:00:00Z", "2029-05-06T00:00:00Z")}});
    NOMISPOT_REQUIRE_SERVER_RUNNING(registry);
    QVERIFY(test::writeRdapBootstrap(m_dir->filePath(QStringLiteral("rdap-dns.json")),
                                     {{"com", registry.baseUrl()}}));
    const QString file = m_dir->filePath(QStringLiteral("found.csv"));
    const QStringList args =
        fastRun() + QStringList{"--confirm", "--expiry", "--tlds", "com", "--resume", file};
    QCOMPARE(run(args + QStringList{"free", "taken"}).status, 0);
    // free.com to confirm it free, and taken.com because --expiry asks taken names too.
    QCOMPARE(registry.requests().size(), std::size_t(2));

    // free and taken already have rows in the file; only new is new.
    const CliResult resumed = run(args + QStringList{"free", "taken", "new"});
    QCOMPARE(resumed.status, 0);
    const std::vector<test::RdapServer::Request> requests = registry.requests();
    // One more request, for new.com alone.
    QCOMPARE(requests.size(), std::size_t(3));
    QVERIFY2(requests.back().path.endsWith(QStringLiteral("/domain/new.com")),
             qPrintable(requests.back().path));
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QStringList domains;
    for (const QStringList& record : parseCsv(QString::fromUtf8(written.readAll())).mid(1))
        domains << record.value(0);
    // Each domain once, in order: the earlier rows are not written again.
    QCOMPARE(domains, (QStringList{"free.com", "taken.com", "new.com"}));
    // The summary counts what this check asked, not the file's rows.
    QVERIFY2(resumed.err.startsWith(QStringLiteral("Registries: 1 free confirmed.")),
             qPrintable(resumed.err));
}

// Input without end is checked run by run, its rows written as each run ends; Ctrl+C leaves whole
// runs only, the last one's unanswered names cancelled.
void TestCli::endlessInput() {
    QProcess process;
    start(process, {"--nameserver", kNameserver, "--delay", "1", "--retries", "1", "--tlds", "com",
                    "--format", "csv"});
    QVERIFY(process.waitForStarted());
    int next = 0;
    // Writes 4096 more names, numbered on from the last, whenever the child runs and no more than
    // 64 KiB wait unwritten; hooked to bytesWritten, it keeps the pipe supplied without letting
    // the test's buffer grow.
    const auto feed = [&process, &next] {
        if (process.state() != QProcess::Running || process.bytesToWrite() > 64 * 1024)
            return;
        QByteArray lines;
        for (int i = 0; i < 4096; ++i)
            lines += "n" + QByteArray::number(next++) + '\n';
        process.write(lines);
    };
    QObject::connect(&process, &QProcess::bytesWritten, &process, feed);
    // The first batch starts the chain of bytesWritten signals.
    feed();
    QByteArray out;
    // More than 2 × 2048 lines means the rows of at least two runs were written.
    QTRY_VERIFY_WITH_TIMEOUT((out += process.readAllStandardOutput()).count('\n') > 2 * 2048,
                             60000);
    QCOMPARE(::kill(static_cast<pid_t>(process.processId()), SIGINT), 0);
    // The wait turns the event loop, so the child's end is noticed.
    QTRY_VERIFY_WITH_TIMEOUT(process.state() == QProcess::NotRunning, 20000);
    QCOMPARE(process.exitCode(), 130);
    out += process.readAllStandardOutput();
    QVERIFY(out.endsWith('\n'));
    const QList<QStringList> records = parseCsv(QString::fromUtf8(out));
    // Rows come in whole runs of 2048: after the header, their count is a multiple of 2048.
    QCOMPARE((records.size() - 1) % 2048, 0); // the header, then whole runs
    for (qsizetype i = 1; i < records.size(); ++i) {
        // Record i holds n(i - 1): every name once, in input order.
        QCOMPARE(records[i].at(0), QStringLiteral("n%1.com").arg(i - 1));
        // Each row is available, or not_checked with the reason cancelled.
        QVERIFY2(records[i].at(3) == u"available" ||
                     (records[i].at(3) == u"not_checked" && records[i].at(5) == u"cancelled"),
                 qPrintable(records[i].join(u',')));
    }
}

// Unlike run, this never blocks in a waitFor call: it waits 10 ms at a time with qWait, which
// processes events, so a server in this process such as the WireLog relay can answer. Output is
// drained as it comes.
CliResult TestCli::runLooping(const QStringList& args) {
    QProcess process;
    start(process, args);
    if (!process.waitForStarted(10000))
        return {};
    process.closeWriteChannel();
    QByteArray out, err;
    // Two minutes for the whole run; past that the child is killed, reaped and reported as status
    // -1.
    QDeadlineTimer deadline(120000);
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        QTest::qWait(10);
        out += process.readAllStandardOutput();
        err += process.readAllStandardError();
    }
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    // Picks up what came between the last poll and the exit.
    out += process.readAllStandardOutput();
    err += process.readAllStandardError();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(out), QString::fromUtf8(err)};
}

// n0 .. n<count-2>, then "taken": the names of a list file.
QString TestCli::writeNames(int count) {
    // Always names.txt in the test directory, so a second call in the same test overwrites the
    // first list.
    QFile file(m_dir->filePath(QStringLiteral("names.txt")));
    // An empty path means the file could not be opened.
    if (!file.open(QIODevice::WriteOnly))
        return {};
    // writeNames(3), for example, writes n0, n1 and then taken.
    for (int i = 0; i < count - 1; ++i)
        file.write("n" + QByteArray::number(i) + '\n');
    file.write("taken\n");
    return file.fileName();
}

void TestCli::badLinesSkipped_data() {
    QTest::addColumn<bool>("fromFile");
    QTest::newRow("--file") << true;
    QTest::newRow("standard input") << false;
}

// One stray line costs no other name: each is skipped, the first 20 named with their reasons,
// all counted, and the exit status tells that the list was not read whole.
void TestCli::badLinesSkipped() {
    QFETCH(bool, fromFile);
    // Eight kinds of line that hold no usable name, used in turn below.
    const QList<QByteArray> junk{"# exported list",
                                 "foo\tbar",
                                 QByteArray(10'000, 'x'),
                                 QByteArray("caf\xe2\x98\x83"),
                                 QByteArray("nul\0", 4),
                                 "m\xfcnchen",
                                 "a\xe2\x80\x8d"
                                 "b",
                                 "x\ry"};
    QByteArray list;
    QStringList good;
    QList<int> junkLines;
    for (int i = 0; i < 300; ++i) {
        // Every tenth line from the fourth is junk, 30 in all, taking kind i / 10 % 8 and ending
        // in CRLF.
        if (i % 10 == 3) {
            list += junk[i / 10 % junk.size()] + "\r\n";
            junkLines << static_cast<int>(list.count('\n'));
            continue;
        }
        good << QStringLiteral("n%1.com").arg(i);
        // Every seventh name is followed by a blank line, which is not counted as skipped.
        list += "n" + QByteArray::number(i) + (i % 7 == 0 ? "\n\n" : "\n");
    }
    QStringList args{"--nameserver", kNameserver, "--delay",  "1",  "--retries", "3",
                     "--tlds",       "com",       "--format", "csv"};
    const QString where =
        fromFile ? m_dir->filePath(QStringLiteral("list.txt")) : QStringLiteral("standard input");
    if (fromFile) {
        QFile file(where);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(list);
        file.close();
        args << "--file" << where;
    }
    const CliResult result = run(args, fromFile ? QByteArray() : list);
    // Status 1 says the list was not read whole, though every good name was checked.
    QCOMPARE(result.status, 1);
    QStringList checked;
    for (const QStringList& record : parseCsv(result.out).mid(1))
        checked << record.at(0);
    // All 270 good names, in order.
    QCOMPARE(checked, good);

    const QStringList err = result.err.split(u'\n', Qt::SkipEmptyParts);
    // Twenty named lines, the notice that more are skipped, and the summary.
    QCOMPARE(err.size(), 20 + 2);
    for (int i = 0; i < 20; ++i)
        QVERIFY2(
            err[i].startsWith(
                QStringLiteral("Line %1 of %2 skipped: it holds ").arg(junkLines[i]).arg(where)),
            qPrintable(err[i]));
    // The second junk line is the one with a tab, so its reason names U+0009.
    QVERIFY2(err[1].endsWith(u"(U+0009)."), qPrintable(err[1]));
    QCOMPARE(err[20],
             QStringLiteral("More lines of %1 are skipped; the summary counts them.").arg(where));
    // The 30 junk lines are counted; blank lines are not among them.
    QCOMPARE(err[21],
             QStringLiteral("30 lines of %1 were skipped: they hold no usable name.").arg(where));
}

void TestCli::progressCountsTheList_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("counted");
    QTest::newRow("--file") << "file" << true;
    QTest::newRow("standard input from a file") << "redirected" << true;
    QTest::newRow("standard input from a pipe") << "pipe" << false;
}

// A list that can be read twice is counted first, skipped lines left out, and then read from
// where it was: standard input redirected from a file as --file.
void TestCli::progressCountsTheList() {
    QFETCH(QString, source);
    QFETCH(bool, counted);
    const QString path = m_dir->filePath(QStringLiteral("counted.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Six names, a to f, on five lines, plus the line "#", which is skipped.
    file.write("a b\nc\n#\nd\ne\nf\n");
    file.close();
    // Slow enough for a few progress lines.
    QStringList args{"--nameserver", kNameserver,  "--delay",  "100", "--tlds",
                     "com",          "--progress", "--format", "csv"};
    if (source == u"file")
        args << "--file" << path;
    QProcess process;
    // The file as standard input can be read twice; the pipe case below writes the same text
    // through a pipe, which cannot be.
    if (source == u"redirected")
        process.setStandardInputFile(path);
    start(process, args);
    QVERIFY(process.waitForStarted());
    if (source == u"pipe") {
        process.write(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
        process.closeWriteChannel();
    }
    QVERIFY(process.waitForFinished(30000));
    // Exit 1 comes from the skipped "#" line.
    QCOMPARE(process.exitCode(), 1); // a line skipped
    const QString err = QString::fromUtf8(process.readAllStandardError());
    // A counted list shows progress as a number over 6; a pipe shows counts without a total.
    QVERIFY2(err.contains(counted ? "/6 done, " : " done, "), qPrintable(err));
    QVERIFY2(counted == err.contains("/6 done"), qPrintable(err));
    // The header and the six names under com.
    QCOMPARE(parseCsv(QString::fromUtf8(process.readAllStandardOutput())).size(), 1 + 6);
}

void TestCli::longList_data() {
    QTest::addColumn<QString>("format");
    QTest::newRow("csv") << "csv";
    QTest::newRow("jsonl") << "jsonl";
    QTest::newRow("json") << "json";
}

// A list longer than a run: every name once, in order, as the window plans them, and the
// nameserver tested once for the whole list.
void TestCli::longList() {
    QFETCH(QString, format);
    test::WireLog relay;
    // The relay forwards to kNameserver and records each question, so the test can count them.
    QVERIFY(relay.start(kRelay, kNameserver));
    // 5000 names under com are more than one run: 4999 n names, then taken.
    const int names = 5000;
    const CliResult result =
        runLooping({"--nameserver", kRelay, "--delay", "1", "--retries", "3", "--tlds", "com",
                    "--format", format, "--file", writeNames(names)});
    QCOMPARE(result.status, 0);
    // A completed run with nothing refused writes nothing to standard error.
    QCOMPARE(result.err, QString());
    // The suffix's own probe, in the first run only.
    QCOMPARE(relay.asked().count(QStringLiteral("com")), 1);

    QList<QStringList> rows; // domain, state
    if (format == u"csv") {
        const QList<QStringList> records = parseCsv(result.out);
        QCOMPARE(records.first().join(u','), csvHeader());
        for (const QStringList& record : records.mid(1))
            rows << QStringList{record.at(0), record.at(3)};
    } else {
        QJsonArray array;
        if (format == u"json") {
            QJsonParseError error{};
            const QJsonDocument document = QJsonDocument::fromJson(result.out.toUtf8(), &error);
            QCOMPARE(error.error, QJsonParseError::NoError);
            array = document.array();
        } else {
            QVERIFY(result.out.endsWith(u'\n'));
            for (const QString& line : result.out.split(u'\n', Qt::SkipEmptyParts)) {
                QJsonParseError error{};
                const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
                QCOMPARE(error.error, QJsonParseError::NoError);
                array.append(document.object());
            }
        }
        for (const QJsonValue& value : array) {
            const QJsonObject object = value.toObject();
            // Each JSON object carries as many keys as the CSV header has columns.
            QCOMPARE(object.keys().size(), csvHeader().split(u',').size());
            rows << QStringList{object.value("domain").toString(),
                                object.value("state").toString()};
        }
    }
    QCOMPARE(rows.size(), names);
    // Every n name is free, in list order; the last, taken, is not.
    for (int i = 0; i < names - 1; ++i)
        QCOMPARE(rows[i], (QStringList{QStringLiteral("n%1.com").arg(i), "available"}));
    QCOMPARE(rows.last(), (QStringList{"taken.com", "unavailable"}));
}

// Ctrl+C mid-list, then --resume: the file ends as an uninterrupted run's, byte for byte.
void TestCli::interruptThenResume_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("Ctrl+C") << int(SIGINT);
    // No chance to write anything more: a power cut, as far as the file can tell.
    QTest::newRow("kill -9") << int(SIGKILL);
}

void TestCli::interruptThenResume() {
    QFETCH(int, signal);
    // 3000 names under com and net: 6000 rows plus the header.
    const QString names = writeNames(3000);
    const QStringList args{"--nameserver", kNameserver, "--delay", "1",  "--retries", "2",
                           "--tlds",       "com,net",   "--file",  names};
    const QString whole = m_dir->filePath(QStringLiteral("whole.csv"));
    // The reference file, written by a run left alone.
    QCOMPARE(run(args + QStringList{"--resume", whole}).status, 0);

    const QString resumed = m_dir->filePath(QStringLiteral("resumed.csv"));
    QProcess process;
    start(process, args + QStringList{"--resume", resumed});
    QVERIFY(process.waitForStarted());
    process.closeWriteChannel();
    // Interrupted in the second run, once the first is written.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(resumed).size() > 0, 30000);
    // Sent once the first run's rows are in the file, so the signal lands in a later run.
    QCOMPARE(::kill(static_cast<pid_t>(process.processId()), signal), 0);
    QVERIFY(process.waitForFinished(20000));
    if (signal == SIGINT)
        QCOMPARE(process.exitCode(), 130);
    QFile partial(resumed);
    QVERIFY(partial.open(QIODevice::ReadOnly));
    const QByteArray interrupted = partial.readAll();
    partial.close();
    // Only Ctrl+C lets the interrupted run's rows be written, unanswered ones as cancelled;
    // SIGKILL leaves nothing more.
    QCOMPARE(interrupted.contains(",cancelled,"), signal == SIGINT);
    // Either way the file is shorter than the whole one.
    QVERIFY(interrupted.size() < QFileInfo(whole).size());

    const CliResult again = run(args + QStringList{"--resume", resumed});
    QCOMPARE(again.status, 0);
    // With --resume the rows go to the file, so standard output stays empty.
    QCOMPARE(again.out, QString());
    QFile a(whole), b(resumed);
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    const QByteArray expected = a.readAll(), got = b.readAll();
    // 6001 lines, the header and one row per candidate, and byte for byte the uninterrupted file.
    QCOMPARE(got.count('\n'), 6001);
    QVERIFY(got == expected);
}

void TestCli::resumeRefusesForeignFile_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("why");
    // A CSV with another header is not taken for results.
    QTest::newRow("another csv") << QByteArray("domain,state\nx.com,available\n") << QStringList{}
                                 << "it is neither csv results of nomispot-check (with their "
                                    "header) nor JSON Lines with their fields.";
    QTest::newRow("a json array") << QByteArray("[\n]\n") << QStringList{}
                                  << "it is neither csv results of nomispot-check (with their "
                                     "header) nor JSON Lines with their fields.";
    // The header is right, but the row after it is not a full row.
    QTest::newRow("a broken row") << csvHeader().toUtf8() + "\nx.com,available\n"
                                  << QStringList{} << "line 2 is not a row of csv results.";
    // A CSV results file cannot be resumed as JSON Lines.
    QTest::newRow("another format asked")
        << csvHeader().toUtf8() + '\n'
        << QStringList{"--format", "jsonl"} << "it holds csv results, not JSON Lines.";
}

// A file that is not ours is refused and left as it was.
void TestCli::resumeRefusesForeignFile() {
    QFETCH(QByteArray, content);
    QFETCH(QStringList, arguments);
    QFETCH(QString, why);
    const QString path = m_dir->filePath(QStringLiteral("results.csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    const CliResult result =
        run(fastRun() + arguments + QStringList{"--resume", path, "--tlds", "com", "taken"});
    QCOMPARE(result.status, 1);
    // The path fills both %1 places and the reason fills %2.
    QCOMPARE(result.err,
             QStringLiteral("Cannot resume %1: %2\n%1 is left as it is.\n").arg(path, why));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file is unchanged, byte for byte.
    QCOMPARE(file.readAll(), content);
}

// After a kill, the file ends in a row cut short: resuming drops it, says so, checks its domain
// again, and the file ends whole.
void TestCli::resumeDropsACutRow() {
    const QString path = m_dir->filePath(QStringLiteral("results.csv"));
    const QStringList args = fastRun() + QStringList{"--resume", path, "--tlds", "com"};
    // Writes the header and the row of taken.com: two lines.
    QCOMPARE(run(args + QStringList{"taken"}).status, 0);
    QFile file(path);
    QVERIFY(file.open(QIODevice::Append));
    file.write("free.com,free,co");
    file.close();

    const CliResult resumed = run(args + QStringList{"taken", "free"});
    QCOMPARE(resumed.status, 0);
    QVERIFY2(
        resumed.err.startsWith(QStringLiteral("Line 3 of %1, its last, was cut short").arg(path)),
        qPrintable(resumed.err));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QStringList> records = parseCsv(QString::fromUtf8(file.readAll()));
    // Header, taken.com and free.com: the fragment is gone and free.com was checked anew.
    QCOMPARE(records.size(), 3);
    QCOMPARE(records[1].mid(0, 1) + records[1].mid(3, 1),
             (QStringList{"taken.com", "unavailable"}));
    QCOMPARE(records[2].mid(0, 1) + records[2].mid(3, 1), (QStringList{"free.com", "available"}));
}

// A file saved again by a spreadsheet: CRLF line ends and a quoted field holding line ends
// (RFC 4180) are rows like any other, kept as they are.
void TestCli::resumeReadsSpreadsheetRows() {
    const QString path = m_dir->filePath(QStringLiteral("results.csv"));
    const QStringList args = fastRun() + QStringList{"--resume", path, "--tlds", "com"};
    QCOMPARE(run(args + QStringList{"taken", "free"}).status, 0);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QList<QStringList> records = parseCsv(QString::fromUtf8(file.readAll()));
    file.close();
    QCOMPARE(records.size(), 3);
    // The first row's last field gets a comma, quotes and a line end, all of which csvField must
    // quote.
    records[1].last() = QStringLiteral("a note, \"quoted\"\nover two lines");
    QByteArray saved;
    for (const QStringList& record : records) {
        QStringList fields;
        for (const QString& field : record)
            fields << csvField(field);
        // CRLF line ends, as a spreadsheet writes them.
        saved += fields.join(u',').toUtf8() + "\r\n";
    }
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(saved);
    file.close();

    const CliResult resumed = run(args + QStringList{"taken", "free", "other"});
    QCOMPARE(resumed.status, 0);
    QCOMPARE(resumed.err, QString());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray now = file.readAll();
    // The saved rows stay as they are; new rows only come after them.
    QVERIFY(now.startsWith(saved));
    const QList<QStringList> added =
        parseCsv(csvHeader() + u'\n' + QString::fromUtf8(now.mid(saved.size())));
    // Only other.com was added: taken and free already had rows.
    QCOMPARE(added.size(), 2);
    QCOMPARE(added[1].at(0), QStringLiteral("other.com"));
}

// A run's rows go on a full disk all or none: the file is left as it was for the next --resume,
// and the message says why.
void TestCli::resumeOnAFullDisk() {
    test::SmallDisk disk;
    NOMISPOT_REQUIRE_SMALL_DISK(disk);
    const QString path = disk.filePath(QStringLiteral("results.csv"));
    const QStringList args = fastRun() + QStringList{"--resume", path, "--tlds", "com"};
    QCOMPARE(run(args + QStringList{"taken"}).status, 0);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    QVERIFY(disk.fill());

    // More rows than the room left in the file's last block.
    QStringList names{"taken"};
    for (int i = 0; i < 100; ++i)
        names << QStringLiteral("n%1").arg(i);
    // taken already has a row; the hundred new names need room that the full disk lacks.
    const CliResult result = run(args + names);
    // Status 3: nothing could be written.
    QCOMPARE(result.status, 3);
    QVERIFY2(result.err.startsWith(QStringLiteral("Cannot write %1: %2\n")
                                       .arg(path, QString::fromLocal8Bit(std::strerror(ENOSPC)))),
             qPrintable(result.err));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file is as the first run left it.
    QCOMPARE(file.readAll(), before);
}

// Candidates under a zone file's zone are answered from it: a nameserver that never answers is
// not needed for them.
void TestCli::zoneFileAnswers() {
    const QString zone = m_dir->filePath(QStringLiteral("com.zone"));
    QFile file(zone);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A zone file for com that holds taken, then a line that is not a record.
    file.write("$ORIGIN com.\n$TTL 3600\n@ SOA ns.com. admin.com. 2026072301 1 1 1 1\n"
               "taken NS ns.example.\nbroken line without sense\n");
    file.close();
    // The second zone file does not exist; it is reported, and the run goes on with the first.
    const CliResult result =
        run({"--nameserver", kSilentNameserver, "--delay", "1", "--retries", "1", "--tlds", "com",
             "--format", "csv", "--zone-file", zone, "--zone-file",
             m_dir->filePath(QStringLiteral("missing.zone")), "taken", "free"});
    // Status 0 despite the missing zone file.
    QCOMPARE(result.status, 0);
    const QList<QStringList> records = parseCsv(result.out);
    QCOMPARE(records.size(), 3);
    QCOMPARE(records[1].at(0) + u' ' + records[1].at(3), QStringLiteral("taken.com unavailable"));
    QVERIFY2(records[1].at(5).startsWith(QStringLiteral("in the zone file of")),
             qPrintable(records[1].at(5)));
    // free.com is absent from the zone file, so it is available without a question to the
    // nameserver.
    QCOMPARE(records[2].at(0) + u' ' + records[2].at(3), QStringLiteral("free.com available"));
    QVERIFY2(result.err.contains(QStringLiteral("missing.zone")), qPrintable(result.err));
    // Both candidates were answered from the zone file.
    QVERIFY2(result.err.contains(QStringLiteral("2 answered from zone files.")),
             qPrintable(result.err));
}

void TestCli::outputCannotBeWritten_data() {
    QTest::addColumn<bool>("fullDisk"); // else the reader goes away
    QTest::addColumn<QString>("reason");
    QTest::newRow("full disk") << true << QString::fromLocal8Bit(std::strerror(ENOSPC));
    QTest::newRow("broken pipe") << false << QString::fromLocal8Bit(std::strerror(EPIPE));
}

// Results that cannot be written are a failure the user is told of, never a silent success.
void TestCli::outputCannotBeWritten() {
    QFETCH(bool, fullDisk);
    QFETCH(QString, reason);

    // start is not used here, so the store is flushed and --settings passed by hand; the child
    // gets the system environment as it is.
    m_store->flush();
    const QStringList args = QStringList{"--settings", m_store->path()} + fastRun() +
                             QStringList{"--tlds", "com", "taken", "free"};
    const QString program = test::binDir() + QStringLiteral("/nomispot-check");
    QProcess process;
    // Every write to /dev/full fails with ENOSPC. In the other case bash runs the program, given
    // as $0 with its arguments as "$@", into true, which exits without reading, so writes fail
    // with EPIPE; PIPESTATUS[0] passes on the program's status, not that of true.
    if (fullDisk) {
        process.setStandardOutputFile(QStringLiteral("/dev/full"));
        process.start(program, args);
    } else {
        // A reader that is gone before the results come.
        process.start(QStringLiteral("bash"),
                      QStringList{"-c", "\"$0\" \"$@\" | true; exit ${PIPESTATUS[0]}", program} +
                          args);
    }
    QVERIFY(process.waitForStarted());
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // Status 3 in both cases: unwritable results are a failure.
    QCOMPARE(process.exitCode(), 3);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(err.startsWith(QStringLiteral("Cannot write the results: ") + reason + u'\n'),
             qPrintable(err));
}

// Runs the suite under a QCoreApplication: no GUI, but an event loop for QProcess, the in-process
// servers and the QTRY waits.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
