// The window program's side linked as the program links it, the check windows loaded from their
// library as the program loads them.

#include "check_windows.h"
#include "names/frm_main.h"
#include "nsd_server.h"
#include "results_window.h"
#include "test_support.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace nomispot;

class TestCheckWindows : public QObject {
    Q_OBJECT
private slots:
    void entryPoint();
    void checkThroughTheLibrary();
};

void TestCheckWindows::entryPoint() {
    const CheckWindows* windows = loadCheckWindows(test::binDir());
    QVERIFY(windows);
    QVERIFY(windows->newResults && windows->newDnsOptions && windows->newFirstRunWizard);

    const QTemporaryDir empty;
    QString error;
    QVERIFY(!loadCheckWindows(empty.path(), &error));
    QVERIFY2(error.contains(QStringLiteral("nomispot_check_windows")), qPrintable(error));
}

// Check in the main window: the library is loaded, makes the registries and the results window,
// and the answers reach the main window through it.
void TestCheckWindows::checkThroughTheLibrary() {
    const QString nameserver = QStringLiteral("127.53.0.12");
    NOMISPOT_START_NSD(nsd, nameserver, test::NsdServer::standardZones());
    test::TestSettings settings;
    test::MessageRecorder messages;
    test::ShellRecorder shell;
    AppState state;
    state.dataDir = test::binDir();
    state.store = settings.store.get();
    state.messages = &messages;
    state.shell = &shell;
    state.catalogue = test::makeCatalogue({"com;Commercial;;", "net;Network;;"});
    state.dns = {nameserver, 2, 1};

    frmMain window(state);
    window.show();
    QTest::keyClicks(window.findChild<QLineEdit*>(QStringLiteral("names")),
                     QStringLiteral("taken free"));
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("activate")), Qt::LeftButton);
    QVERIFY2(state.checkWindows, qPrintable(messages.texts().join(u'\n')));
    QVERIFY(state.registries);
    ResultsWindow* results = window.results();
    QVERIFY(results);
    QTRY_VERIFY_WITH_TIMEOUT(!results->isRunActive(), 20000);
    QCOMPARE(results->answeredCount(), 4);
    QVERIFY(results->hasUnsavedResults());
    QVERIFY(messages.texts().isEmpty());
    results->discard();
    QTRY_VERIFY(!window.results());
}

QTEST_MAIN(TestCheckWindows)
#include "tst_check_windows.moc"
