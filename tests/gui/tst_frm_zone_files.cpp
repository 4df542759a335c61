// Zone files in the window: the Options > Zone Files list, and runs that answer from them.
#include "names/frm_main.h"
#include "nsd_server.h"
#include "results/frm_results.h"
#include "settings/settings_ops.h"
#include "test_app.h"
#include "zone/frm_zone_files.h"
#include "zone/zone_files.h"

#include <QDate>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

using namespace nomispot;

namespace {

const QString kNameserver = QStringLiteral("127.53.27.2");
using States = QMap<QString, CheckState>;

// Opens with Truncate so an earlier test's bytes never linger, and returns true only when the open
// succeeded and every byte was written, so a short write counts as failure.
bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A .com zone that says the opposite of the NSD fixture: "free" is delegated, "taken" is not.
const QByteArray kOwnCom = "com. SOA a.gtld. hm.gtld. 2024071502 1 2 3 4\n"
                           "free.com. NS ns.other.\n";

// Reads one column of every top-level row of the lstZoneFiles tree in order; the tests use column
// 0 for the path and column 1 for the status text the dialog shows for that file.
QStringList rowTexts(const frmZoneFiles& dialog, int column) {
    auto* list = dialog.findChild<QTreeWidget*>(QStringLiteral("lstZoneFiles"));
    QStringList texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        texts << list->topLevelItem(i)->text(column);
    return texts;
}

// Clears the names field first because allAnsweredEndsWithoutAsking calls this twice on the same
// window, types the text, selects the checkmode(0) radio button, presses activate and hands back
// the results window found by test::resultsOf.
frmResults* check(frmMain& window, const QString& text) {
    auto* names = window.findChild<QLineEdit*>(QStringLiteral("names"));
    names->clear();
    QTest::keyClicks(names, text);
    window.findChild<QRadioButton*>(QStringLiteral("checkmode(0)"))->click();
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("activate")), Qt::LeftButton);
    return test::resultsOf(window);
}

// Takes c and r 1-based, as CheckTable::at does, and shifts both down by one for the grid model;
// for example c=2, r=1 reads model index (0, 1).
QString toolTip(const frmResults& results, int c, int r) {
    return results.gridModel()
        .data(results.gridModel().index(r - 1, c - 1), Qt::ToolTipRole)
        .toString();
}

} // namespace

// Covers the zone-files dialog on its own, and whole runs started from frmMain where zone files
// answer some names in place of the DNS server that the NSD fixture provides.
class TestFrmZoneFiles : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void addRemoveStoreReload();
    void addRefused_data();
    void addRefused();
    void badStoredValue();
    void windowRun_data();
    void windowRun();
    void failingZoneFile();
    void allAnsweredEndsWithoutAsking();
    void cancelWhileIndexing();

private:
    // Points a test app at m_dir's index folder, stores the given zone files, and sets up a
    // .com/.net selection aimed at the fixture's nameserver.
    void useZoneFiles(test::TestApp& app, const QStringList& files);

    // Created once per test case in initTestCase; m_nsdRunning records whether it started, so the
    // tests that need DNS answers can skip or fail.
    std::unique_ptr<test::NsdServer> m_nsd;
    bool m_nsdRunning = false;
    // Held in an optional so init can rebuild it; emplace destroys the previous directory before
    // making a new one, so each test starts from an empty folder.
    std::optional<QTemporaryDir> m_dir;
};

void TestFrmZoneFiles::initTestCase() {
    // Only .net and .com are served; the window runs below need it, the dialog tests do not.
    m_nsd = std::make_unique<test::NsdServer>(kNameserver, test::NsdServer::standardZones());
    // Its result is kept rather than verified, so the dialog-only tests still run when NSD cannot
    // be started.
    m_nsdRunning = m_nsd->start();
}

void TestFrmZoneFiles::init() {
    m_dir.emplace();
    QVERIFY(m_dir->isValid());
}

// The zone index folder lives inside the per-test temporary directory, so indexes built by one
// test are never seen by the next.
void TestFrmZoneFiles::useZoneFiles(test::TestApp& app, const QStringList& files) {
    app.state.zoneIndexDir = m_dir->filePath(QStringLiteral("zone-index"));
    writeZoneFiles(*app.store, files);
    app.state.catalogue = test::makeCatalogue({"com;Commercial;;", "net;Network;;"});
    // Both suffixes are marked selected and the search set is Selection, so a run checks every
    // name under .com and .net, giving the two columns the run tests expect.
    app.state.catalogue[0].selected = 1;
    app.state.catalogue[1].selected = 1;
    app.state.searchSet = SearchSet::Selection;
    app.state.dns = {kNameserver, 5, 2};
}

void TestFrmZoneFiles::addRemoveStoreReload() {
    test::TestApp app;
    app.state.zoneIndexDir = m_dir->filePath(QStringLiteral("zone-index"));
    const QString com = m_dir->filePath(QStringLiteral("com.zone"));
    const QString net = m_dir->filePath(QStringLiteral("net.zone.gz"));
    QVERIFY(writeBytes(com, kOwnCom));
    QVERIFY(writeBytes(net, "net. SOA a b 1 2 3 4 5\n"));
    // com is indexed (as a run would), net not yet.
    QVERIFY(loadZoneFiles({com}, app.state.zoneIndexDir).failures.isEmpty());

    {
        frmZoneFiles dialog(app.state);
        QVERIFY(dialog.files().isEmpty());
        QVERIFY(dialog.addFile(com));
        QVERIFY(dialog.addFile(net));
        // The path resolves to the same file as com, so the list still holds two entries; the test
        // only asks that the call reports success.
        QVERIFY(dialog.addFile(m_dir->filePath(QStringLiteral("sub/../com.zone")))); // once
        QCOMPARE(dialog.files(), (QStringList{com, net}));
        QCOMPARE(rowTexts(dialog, 0), (QStringList{com, net}));
        QCOMPARE(rowTexts(dialog, 1), (QStringList{"com, 2024-07-15: 1 name",
                                                   "Not indexed yet: indexed at the next check."}));
    }
    // Stored at once, in the file itself.
    QCOMPARE(readZoneFiles(*app.loadFromDisk()), (QStringList{com, net}));

    {
        frmZoneFiles dialog(app.state);
        QCOMPARE(dialog.files(), (QStringList{com, net}));
        auto* list = dialog.findChild<QTreeWidget*>(QStringLiteral("lstZoneFiles"));
        auto* remove = dialog.findChild<QPushButton*>(QStringLiteral("butRemove"));
        // Remove stays disabled until a row is current; setCurrentItem is what enables it.
        QVERIFY(!remove->isEnabled());
        list->setCurrentItem(list->topLevelItem(0));
        QVERIFY(remove->isEnabled());
        QTest::mouseClick(remove, Qt::LeftButton);
        QCOMPARE(dialog.files(), QStringList{net});
        QCOMPARE(rowTexts(dialog, 0), QStringList{net});
    }
    // Checked after the dialog is destroyed, which shows that the removal had already been written
    // to the store.
    QCOMPARE(readZoneFiles(*app.loadFromDisk()), QStringList{net});

    // A file that went away since shows why it cannot be used.
    QVERIFY(QFile::remove(net));
    frmZoneFiles dialog(app.state);
    // reload re-reads each listed file; net is still listed but its status now gives the read
    // failure.
    dialog.reload();
    QCOMPARE(dialog.files(), QStringList{net});
    QVERIFY2(rowTexts(dialog, 1).value(0).startsWith(QStringLiteral("Cannot read the zone file")),
             qPrintable(rowTexts(dialog, 1).value(0)));
}

// Each row gives a name to add and the start of the error message expected back; the file or
// folder is looked up inside m_dir.
void TestFrmZoneFiles::addRefused_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << "missing.zone"
                             << "Cannot read the zone file";
    QTest::newRow("folder") << "."
                            << "Cannot read the zone file";
    QTest::newRow("nothing") << ""
                             << "No zone file was named.";
}

void TestFrmZoneFiles::addRefused() {
    QFETCH(QString, name);
    QFETCH(QString, message);
    test::TestApp app;
    frmZoneFiles dialog(app.state);
    // An empty name is passed as it stands, so the "nothing" row tests an empty argument rather
    // than m_dir's own path.
    const Status added = dialog.addFile(name.isEmpty() ? name : m_dir->filePath(name));
    QVERIFY(!added);
    // Only the start of the message is compared, since the rest may carry further detail.
    QVERIFY2(added.error().message.startsWith(message), qPrintable(added.error().message));
    QVERIFY(dialog.files().isEmpty());
    // A refused add must leave both the dialog and the stored list empty.
    QVERIFY(readZoneFiles(*app.loadFromDisk()).isEmpty());
}

void TestFrmZoneFiles::badStoredValue() {
    const QString path = m_dir->filePath(QStringLiteral("bad.ini"));
    // Stores a zone/files value written in QSettings' @Variant form that the test expects to be
    // unusable; the dialog must then show an empty list rather than fail.
    QVERIFY(writeBytes(path, "[zone]\nfiles=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\xff\\xff)\n"));
    SettingsStore store(path);
    test::TestApp app;
    app.state.store = &store;
    frmZoneFiles dialog(app.state);
    QVERIFY(dialog.files().isEmpty());
    // Adding replaces it with a sound list.
    const QString com = m_dir->filePath(QStringLiteral("com.zone"));
    QVERIFY(writeBytes(com, kOwnCom));
    // The first add writes a fresh list over the bad value, so the store then reads back just com.
    QVERIFY(dialog.addFile(com));
    QCOMPARE(readZoneFiles(store), QStringList{com});
}

// own picks a .com file written by the test, whose contents say the reverse of NSD's zone, so the
// .com verdicts flip between rows while the .net verdicts, asked of NSD, stay the same.
void TestFrmZoneFiles::windowRun_data() {
    QTest::addColumn<bool>("own"); // a file of our own, else the one NSD serves
    QTest::addColumn<States>("expected");
    const auto U = CheckState::Unavailable, A = CheckState::Available;
    QTest::newRow("NSD's own .com file")
        << false << States{{"taken.com", U}, {"free.com", A}, {"taken.net", U}, {"free.net", A}};
    QTest::newRow("a .com file that says otherwise")
        << true << States{{"taken.com", A}, {"free.com", U}, {"taken.net", U}, {"free.net", A}};
}

void TestFrmZoneFiles::windowRun() {
    QFETCH(bool, own);
    QFETCH(States, expected);
    // The test is skipped when NSD is simply absent, but fails when NSD broke while starting or
    // when NOMISPOT_REQUIRE_NSD is set.
    if (!m_nsdRunning) {
        if (m_nsd->failed() || qEnvironmentVariableIsSet("NOMISPOT_REQUIRE_NSD"))
            QFAIL(qPrintable(m_nsd->skipReason()));
        QSKIP(qPrintable(m_nsd->skipReason()));
    }
    const QString com =
        own ? m_dir->filePath(QStringLiteral("com.zone")) : m_nsd->zoneFilePath("com");
    if (own)
        QVERIFY(writeBytes(com, kOwnCom));
    // The date shown in tooltips comes from the zone file: kOwnCom's serial 2024071502 gives
    // 2024-07-15, and the fixture's .com file is expected to carry the current date.
    const QString date =
        own ? QStringLiteral("2024-07-15") : QDate::currentDate().toString(Qt::ISODate);

    test::TestApp app;
    useZoneFiles(app, {com});
    app.state.dns.delayMs = 100; // slow enough to see the bar before the answers
    frmMain window(app.state);
    window.show();
    QPointer<frmResults> results = check(window, QStringLiteral("taken free"));
    QVERIFY(results);
    // Once the nameserver is tested, the zone's two candidates count as done: the run held
    // still while the bar is read.
    QTRY_VERIFY_WITH_TIMEOUT(results->runner().phase() && results->runner().phase()->pass() >= 1,
                             20000);
    results->runner().timer().stop();
    auto* bar = results->findChild<QProgressBar*>(QStringLiteral("ProgressBar"));
    QTRY_COMPARE(bar->maximum(), 5);
    QVERIFY2(bar->value() >= 2, qPrintable(QString::number(bar->value())));
    // Restarting the timer is what lets the run go on to Finished; without it the wait below would
    // time out.
    results->runner().timer().start();
    QTRY_COMPARE_WITH_TIMEOUT(results->stage(), frmResults::Stage::Finished, 20000);

    const CheckTable& table = results->candidates();
    QCOMPARE(table.colCount(), 2);
    for (int c = 1; c <= 2; ++c)
        for (int r = 1; r <= table.nameCount(); ++r) {
            const CheckItem& item = table.at(c, r);
            QVERIFY2(expected.contains(item.domain), qPrintable(item.domain));
            QCOMPARE(int(item.state), int(expected.value(item.domain)));
            // Only a .com file is configured, so the .com names are the ones answered from the
            // zone and the .net names go to NSD.
            const bool fromZone = item.tld == u"com";
            // The zone's candidates are never sent; the others are asked of NSD.
            QCOMPARE(item.sent, !fromZone);
            const QString tip = toolTip(*results, c, r);
            // Each tooltip names the zone file's date only for zone-answered names; the full text
            // says "is taken (in ...)" for Unavailable and "is available (not in ...)" otherwise.
            QCOMPARE(tip.contains(QStringLiteral("zone file of ") + date), fromZone);
            if (fromZone)
                QCOMPARE(tip,
                         item.domain +
                             (item.state == CheckState::Unavailable
                                  ? QStringLiteral(" is taken (in the zone file of %1)")
                                  : QStringLiteral(" is available (not in the zone file of %1)"))
                                 .arg(date));
        }
    QVERIFY2(results->summary().contains(QStringLiteral("2 answered from zone files.")),
             qPrintable(results->summary()));
    QVERIFY(app.messages.messages.empty());
    // Only .net was tested before the run.
    QCOMPARE(table.probes().size(), std::size_t(1));
    QCOMPARE(table.probes()[0].suffix, QStringLiteral("net"));
}

void TestFrmZoneFiles::failingZoneFile() {
    if (!m_nsdRunning) {
        if (m_nsd->failed() || qEnvironmentVariableIsSet("NOMISPOT_REQUIRE_NSD"))
            QFAIL(qPrintable(m_nsd->skipReason()));
        QSKIP(qPrintable(m_nsd->skipReason()));
    }
    const QString broken = m_dir->filePath(QStringLiteral("com.zone.gz"));
    // Writes a short fixed prefix followed by 64 'x' bytes, a file the loader is expected to
    // refuse; the file named by missing is never created.
    QVERIFY(writeBytes(broken, QByteArray("\x1f\x8b\x08\x00", 4) + QByteArray(64, 'x')));
    const QString missing = m_dir->filePath(QStringLiteral("gone.zone"));

    test::TestApp app;
    useZoneFiles(app, {broken, missing});
    frmMain window(app.state);
    QPointer<frmResults> results = check(window, QStringLiteral("taken free"));
    QTRY_COMPARE_WITH_TIMEOUT(results->stage(), frmResults::Stage::Finished, 20000);

    // One message naming both files; the run asked NSD about every name.
    QCOMPARE(app.messages.messages.size(), std::size_t(1));
    const QString text = app.messages.messages[0].text;
    QVERIFY2(text.contains(broken) && text.contains(missing), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("asked of the DNS instead")), qPrintable(text));
    const CheckTable& table = results->candidates();
    for (int c = 1; c <= 2; ++c)
        for (int r = 1; r <= 2; ++r) {
            const CheckItem& item = table.at(c, r);
            QVERIFY(item.sent);
            // No name got its verdict from a zone file, so every item was sent and has no verdict
            // source.
            QVERIFY(item.verdictSource.isEmpty());
            QCOMPARE(item.state, item.domain.startsWith(QStringLiteral("taken"))
                                     ? CheckState::Unavailable
                                     : CheckState::Available);
        }
    QVERIFY2(results->summary().contains(QStringLiteral("2 zone files not used")),
             qPrintable(results->summary()));

    // The next check, the files unchanged: no box again, the summary still counts them.
    test::TestApp again;
    useZoneFiles(again, {broken, missing});
    frmMain secondWindow(again.state);
    QPointer<frmResults> second = check(secondWindow, QStringLiteral("taken free"));
    QTRY_COMPARE_WITH_TIMEOUT(second->stage(), frmResults::Stage::Finished, 20000);
    QVERIFY(again.messages.messages.empty());
    QVERIFY2(second->summary().contains(QStringLiteral("2 zone files not used")),
             qPrintable(second->summary()));
}

void TestFrmZoneFiles::allAnsweredEndsWithoutAsking() {
    const QString com = m_dir->filePath(QStringLiteral("com.zone"));
    const QString net = m_dir->filePath(QStringLiteral("net.zone"));
    QVERIFY(writeBytes(com, kOwnCom));
    // The .net zone delegates only taken.net and ends with an unparsable line, which must be
    // skipped and reported instead of stopping the load.
    QVERIFY(writeBytes(net, "net. SOA a b 2024010101 2 3 4 5\ntaken.net. NS ns.other.\n"
                            "bad line here\n"));
    test::TestApp app;
    useZoneFiles(app, {com, net});
    // Nothing answers at this address, so the run can finish only because both zone files answer
    // all four names.
    app.state.dns.nameserver = QStringLiteral("127.53.27.250"); // no one there
    frmMain window(app.state);
    QPointer<frmResults> results = check(window, QStringLiteral("taken free"));
    QTRY_COMPARE_WITH_TIMEOUT(results->stage(), frmResults::Stage::Finished, 20000);
    QVERIFY(!results->runner().phase()); // no query phase at all
    QCOMPARE(results->candidates().at(2, 1).state, CheckState::Unavailable); // taken.net
    QCOMPARE(results->candidates().at(2, 2).state, CheckState::Available);   // free.net
    QVERIFY2(results->summary().contains(QStringLiteral("4 answered from zone files.")),
             qPrintable(results->summary()));
    // The skipped line is told once, when the index is built.
    QCOMPARE(app.messages.messages.size(), std::size_t(1));
    QVERIFY2(app.messages.messages[0].text.contains(QStringLiteral("1 line of the zone file")),
             qPrintable(app.messages.messages[0].text));
    // The skipped-line note is an informational message with no icon, not a warning.
    QVERIFY(app.messages.messages[0].icon == MessageIcon::None);

    // A second check on the same window reuses the built index, so no further message about the
    // bad line appears.
    results = check(window, QStringLiteral("taken"));
    QTRY_COMPARE_WITH_TIMEOUT(results->stage(), frmResults::Stage::Finished, 20000);
    QCOMPARE(app.messages.messages.size(), std::size_t(1));
}

void TestFrmZoneFiles::cancelWhileIndexing() {
    const QString com = m_dir->filePath(QStringLiteral("com.zone"));
    QByteArray text = kOwnCom;
    // Two hundred thousand extra delegations make indexing slow enough that the run is still in
    // Preparing when Cancel is clicked.
    for (int i = 0; i < 200000; ++i)
        text += "name" + QByteArray::number(i) + ".com. NS ns.other.\n";
    QVERIFY(writeBytes(com, text));
    test::TestApp app;
    useZoneFiles(app, {com});
    app.state.dns.nameserver = QStringLiteral("127.53.27.250");
    frmMain window(app.state);
    QPointer<frmResults> results = check(window, QStringLiteral("taken free"));
    QCOMPARE(results->stage(), frmResults::Stage::Preparing);
    QTest::mouseClick(results->findChild<QPushButton*>(QStringLiteral("butCancelOk")),
                      Qt::LeftButton);
    // Cancelling moves the run to Finished straight away, without waiting for the loading to end.
    QCOMPARE(results->stage(), frmResults::Stage::Finished);
    // The loading's end, whenever it comes, changes nothing.
    QTest::qWait(300);
    const CheckTable& table = results->candidates();
    for (int c = 1; c <= 2; ++c)
        for (int r = 1; r <= 2; ++r) {
            QCOMPARE(table.at(c, r).state, CheckState::NotChecked);
            // Every name stays unchecked with the Cancelled reason, even after the 300 ms wait
            // that gives late loading results time to arrive.
            QCOMPARE(table.at(c, r).reason, NotCheckedReason::Cancelled);
        }
    QVERIFY(app.messages.messages.empty());
    // The window closes at once, its loading stopped.
    results->close();
    QTRY_VERIFY(!results);
}

QTEST_MAIN(TestFrmZoneFiles)
#include "tst_frm_zone_files.moc"
