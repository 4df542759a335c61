/*
 * Tests what StartUp does when the program starts: the first run with its wizard, a later run that
 * loads stored settings, a missing catalogue, a broken rules file, a missing help file, closing
 * the main window, and the window icon. Each test builds a test::TestApp, which supplies the
 * state, the settings store, the message recorder and a temporary directory. It then makes an
 * frmMain and calls StartUp, which on a first run shows the modal wizard before it returns.
 * whenWizardShows queues the wizard's actions before StartUp is called, and they run inside the
 * wizard's event loop. Settings are checked by reopening the store, so the test sees what was
 * actually written.
 */
#include "app_icon.h"
#include "catalogue/catalogue_file.h"
#include "help/help_module.h"
#include "names/frm_main.h"
#include "names/startup.h"
#include "results/frm_results.h"
#include "settings/frm_options_first.h"
#include "settings/settings_ops.h"
#include "settings/system_resolver.h"
#include "test_app.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

using namespace nomispot;

namespace {

// Runs f on the first-run wizard once it is up, then closes it by its frame.
void whenWizardShows(const std::function<void(frmOptionsFirst*)>& f) {
    // A zero timer fires on the next turn of the event loop, and the first such turn is inside the
    // wizard's modal loop. That is why this must be queued before StartUp. If no modal widget is
    // active, QVERIFY returns from the lambda before close, so f and close are skipped.
    QTimer::singleShot(0, [f] {
        auto* wizard = qobject_cast<frmOptionsFirst*>(QApplication::activeModalWidget());
        QVERIFY(wizard);
        f(wizard);
        wizard->close();
    });
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void firstRun_data();
    void firstRun();
    void firstRunWithoutHelpFile();
    void brokenRegistrationRules();
    void laterRun();
    void missingDataFile();
    void closingMainWindowEndsEverything();
    void windowIcon();
};

// Two rows. One resolv.conf names a nameserver and that address is expected back. The other holds
// only a comment, so kPlaceholderNameserver is expected.
void TestStartup::firstRun_data() {
    QTest::addColumn<QByteArray>("resolvConf");
    QTest::addColumn<QString>("nameserver");
    QTest::newRow("the system's resolver")
        << QByteArray("search lan\nnameserver 192.0.2.53\n") << "192.0.2.53";
    QTest::newRow("no system resolver")
        << QByteArray("# no nameserver\n") << QString::fromLatin1(kPlaceholderNameserver);
}

void TestStartup::firstRun() {
    QFETCH(QByteArray, resolvConf);
    QFETCH(QString, nameserver);

    test::TestApp app;
    const QString resolvPath = app.dir.filePath(QStringLiteral("resolv.conf"));
    QFile resolv(resolvPath);
    // write returns the count of bytes written, so a short write fails here as well as a failed
    // open.
    QVERIFY(resolv.open(QIODevice::WriteOnly) && resolv.write(resolvConf) == resolvConf.size());
    resolv.close();
    qputenv(kResolvConfEnv, resolvPath.toLocal8Bit());
    // The guard unsets the variable on every exit from this function, including a QVERIFY or
    // QCOMPARE that returns early, so later tests read the real resolver file.
    const auto restoreEnv = qScopeGuard([] { qunsetenv(kResolvConfEnv); });

    frmMain window(app.state);
    QMap<QString, QString> storedAtWizard;
    QString prefilled;
    int domainKeys = 0;
    // Captures by reference, which holds because the lambda runs inside StartUp while these locals
    // are alive. Reading a reopened store and the raw INI shows the values were already written
    // while the wizard was still open.
    whenWizardShows([&](frmOptionsFirst* wizard) {
        prefilled = wizard->findChild<QLineEdit*>(QStringLiteral("txtDNSserver"))->text();
        const auto store = app.reopenStore();
        for (const char* key : {"init", "domains", "dns", "retries", "delay"})
            storedAtWizard[key] = store->read("main", key, "<absent>");
        QSettings ini(app.settingsPath(), QSettings::IniFormat);
        ini.beginGroup("domains");
        domainKeys = int(ini.childKeys().size());
        for (const QString& k : ini.childKeys())
            QCOMPARE(ini.value(k).toString(), QStringLiteral("0"));
    });
    QVERIFY(StartUp(window, app.state));

    // Before the wizard closes, the stored values are the first-run defaults: retries 3, delay 50,
    // the default domain set, and the resolver's nameserver or the placeholder.
    QCOMPARE(storedAtWizard, (QMap<QString, QString>{{"init", "False"},
                                                     {"domains", "default"},
                                                     {"dns", nameserver},
                                                     {"retries", "3"},
                                                     {"delay", "50"}}));
    QCOMPARE(prefilled, nameserver);
    // The domains group must hold more than 250 keys, and the loop above has already required
    // every one to read "0".
    QVERIFY(domainKeys > 250);
    QVERIFY(app.messages.messages.empty());
    QVERIFY(window.isVisible());
    QCOMPARE(window.windowTitle(), QStringLiteral("Nomispot1.1 from Brixmoor"));
    QVERIFY(window.findChild<QRadioButton*>("checkmode(0)")->isChecked());
    QVERIFY(window.findChild<QLineEdit*>("names")->text().isEmpty());
    QVERIFY(!window.isRunActive());
    // The wizard closed by its frame leaves the first-run values; the next start is a later run.
    QVERIFY(!isFirstRun(*app.reopenStore()));
}

// A broken table of registration rules: read at the first check, not before the window shows;
// said once, and the hyphen rules alone apply.
void TestStartup::brokenRegistrationRules() {
    // The catalogue is copied so that dataDir can point at this temporary directory. reset()
    // clears any loaded rules, so the rules come only from the file written here.
    test::TestApp app;
    QVERIFY(QFile::copy(catalogueFilePath(test::binDir()), catalogueFilePath(app.dir.path())));
    QFile rules(app.dir.filePath(QStringLiteral("registration-rules.tsv")));
    QVERIFY(rules.open(QIODevice::WriteOnly));
    rules.write("rule\tcom\tsecond-level=a\n");
    rules.close();
    app.state.dataDir = app.dir.path();
    app.state.registrationRules.reset();
    frmMain window(app.state);
    // The wizard is closed at once with nothing changed.
    whenWizardShows([](frmOptionsFirst*) {});
    QVERIFY(StartUp(window, app.state));
    QVERIFY(window.isVisible());
    // The rules are still unset after start-up, which shows they are not read while the window is
    // being shown.
    QVERIFY(!app.state.registrationRules);
    // The first run's word on the missing help file; then Check, twice with no names: the rules
    // are read at the first, and their word comes once.
    for (int check = 0; check < 2; ++check)
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("activate")),
                          Qt::LeftButton);
    // Exactly two texts after two Checks: the second Check adds no repeat of the rules message.
    QCOMPARE(app.messages.texts().size(), 2);
    QVERIFY2(app.messages.texts()[1].contains(QStringLiteral("cannot be used: line 1")) &&
                 app.messages.texts()[1].contains(QStringLiteral("Only the rules on hyphens")),
             qPrintable(app.messages.texts()[1]));
    QVERIFY(app.state.registrationRules);
    // After the fallback no reservations are loaded, yet beforeAsking still gives a true result
    // for a name whose label starts with a hyphen.
    QCOMPARE(app.state.registrationRules->reservationCount(), 0);
    QVERIFY(app.state.registrationRules->beforeAsking(u"-a.com"));
}

// The wizard still shows after the critical help-file message, and StartUp still succeeds.
void TestStartup::firstRunWithoutHelpFile() {
    test::TestApp app;
    // A program directory with the data files but no help file.
    QVERIFY(QFile::copy(catalogueFilePath(test::binDir()), catalogueFilePath(app.dir.path())));
    QVERIFY(QFile::copy(test::binDir() + QStringLiteral("/registration-rules.tsv"),
                        app.dir.filePath(QStringLiteral("registration-rules.tsv"))));
    app.state.dataDir = app.dir.path();
    frmMain window(app.state);
    bool wizardShown = false;
    whenWizardShows([&](frmOptionsFirst*) { wizardShown = true; });
    QVERIFY(StartUp(window, app.state));
    QCOMPARE(app.messages.texts(), QStringList{helpNotInstalledMessage()});
    QCOMPARE(app.messages.messages[0].icon, MessageIcon::Critical);
    QVERIFY(wizardShown);
    QVERIFY(window.isVisible());
}

// Setting init to False marks this as a later run. The zero timer then sees no modal widget on the
// first turn of the event loop.
void TestStartup::laterRun() {
    test::TestApp app;
    app.store->write("main", "init", "False");
    app.store->write("main", "dns", "192.0.2.53");
    app.store->write("main", "delay", "20");
    app.store->write("main", "retries", "5");
    app.store->write("main", "domains", "user");
    app.store->write("domains", "net", "1");
    app.store->write("domains", "uk", "2");
    app.store->flush();

    frmMain window(app.state);
    bool wizard = false;
    QTimer::singleShot(0, [&] { wizard = QApplication::activeModalWidget() != nullptr; });
    QVERIFY(StartUp(window, app.state));
    QVERIFY(!wizard);
    // The stored dns, delay and retries land in DnsSettings in that order: address, 20, 5.
    QCOMPARE(app.state.dns, (DnsSettings{"192.0.2.53", 20, 5}));
    // The domains value "user" maps to SearchSet::Selection.
    QCOMPARE(app.state.searchSet, SearchSet::Selection);
    const TldCatalogue& cat = app.state.catalogue;
    QCOMPARE(cat[FindTldIndex(cat, "net")].selected, 1);
    QCOMPARE(cat[FindTldIndex(cat, "uk")].selected, 2);
    // Both values are kept on their entries, yet CountSelected gives 1 across the two: the net
    // entry with 1 and the uk entry with 2.
    QCOMPARE(CountSelected(cat), 1);
    QVERIFY(app.messages.messages.empty());
}

void TestStartup::missingDataFile() {
    test::TestApp app;
    QTemporaryDir emptyDataDir;
    app.state.dataDir = emptyDataDir.path();
    frmMain window(app.state);
    // With no catalogue file StartUp fails. It gives one critical message and never shows the
    // window.
    QVERIFY(!StartUp(window, app.state));
    QCOMPARE(app.messages.messages.size(), std::size_t(1));
    QCOMPARE(app.messages.messages[0].title, QStringLiteral("Nomispot load error."));
    QCOMPARE(app.messages.messages[0].text, missingCatalogueMessage(emptyDataDir.path()));
    QCOMPARE(app.messages.messages[0].icon, MessageIcon::Critical);
    QVERIFY(!window.isVisible());
    // Nothing was written: the next start is still a first run.
    QVERIFY(!QFile::exists(app.settingsPath()));
}

void TestStartup::closingMainWindowEndsEverything() {
    test::TestApp app;
    app.store->write("main", "init", "False");
    app.store->flush();
    frmMain window(app.state);
    QVERIFY(StartUp(window, app.state));
    // Set after StartUp with a 1000 ms delay, so the run is still active when the main window is
    // closed.
    app.state.dns = {QStringLiteral("127.0.0.1"), 1000, 3};
    QTest::keyClicks(window.findChild<QLineEdit*>("names"), "foo");
    QTest::mouseClick(window.findChild<QPushButton*>("activate"), Qt::LeftButton);
    QPointer<frmResults> results = test::resultsOf(window);
    QVERIFY(results && results->isVisible());
    window.close();
    // The QPointer becomes null once the results window is deleted. QTRY_VERIFY keeps the event
    // loop running until that happens.
    QTRY_VERIFY(!results);
    QVERIFY(!window.isRunActive());
    // Nothing is written on the way out.
    QCOMPARE(app.reopenStore()->read("main", "dns", "<absent>"), QStringLiteral("<absent>"));
}

// The window icon offers the small sizes, each drawn when asked for, the check showing.
void TestStartup::windowIcon() {
    // There are six fixed sizes. For each one the pixmap must have exactly that size, an
    // opaque-enough pixel at the horizontal centre three quarters of the way down (for 16×16 that
    // is pixel (8,12)), and a fully transparent top-left corner.
    const QIcon icon = appIcon();
    QCOMPARE(icon.availableSizes(),
             QList<QSize>({{16, 16}, {22, 22}, {24, 24}, {32, 32}, {48, 48}, {64, 64}}));
    for (const QSize& size : icon.availableSizes()) {
        const QImage picture = icon.pixmap(size).toImage();
        QCOMPARE(picture.size(), size);
        QVERIFY(qAlpha(picture.pixel(size.width() / 2, size.height() * 3 / 4)) > 0);
        QCOMPARE(qAlpha(picture.pixel(0, 0)), 0);
    }
}

// QTEST_MAIN creates the QApplication and runs the private slots in the order they are declared,
// calling firstRun once per data row.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
