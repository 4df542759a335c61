// Renders every window into PNG files under the build directory (screenshots/), so anyone can
// look at them. Nothing is compared.
#include "catalogue/catalogue_file.h"
#include "catalogue/frm_domains.h"
#include "help/frm_about.h"
#include "help/help_window.h"
#include "names/frm_main.h"
#include "names/main_menu.h"
#include "nsd_server.h"
#include "results/frm_results.h"
#include "settings/frm_options.h"
#include "settings/frm_options_first.h"
#include "settings/settings_ops.h"
#include "test_app.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace nomispot;

// QtTest runs initTestCase first, so m_out is set before windows() saves any picture.
class TestScreenshots : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void windows();

private:
    void save(QWidget* window, const QString& name);
    QDir m_out;
};

void TestScreenshots::initTestCase() {
    // The directory is one level above binDir. mkpath(".") creates it and any missing parents, and
    // also succeeds when it already exists.
    m_out = QDir(test::binDir() + QStringLiteral("/../screenshots"));
    QVERIFY(m_out.mkpath(QStringLiteral(".")));
}

// Showing, waiting for exposure and then handling pending events lets layout and painting settle
// before grab. A failing QVERIFY here only leaves save, so windows() goes on to the next picture.
void TestScreenshots::save(QWidget* window, const QString& name) {
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCoreApplication::processEvents();
    QVERIFY(window->grab().save(m_out.filePath(name + QStringLiteral(".png"))));
}

void TestScreenshots::windows() {
    // The server starts before the app so that the Check below has a nameserver to ask.
    NOMISPOT_START_NSD(nsd, QStringLiteral("127.53.0.8"), test::NsdServer::standardZones());
    test::TestApp app;
    const Result<LoadedCatalogue> loaded = LoadCatalogue(catalogueFilePath(test::binDir()));
    QVERIFY(loaded);
    app.state.catalogue = loaded->catalogue;
    // The fields are the address, a 2 ms delay and 1 retry, the same order DnsSettings uses in
    // tst_startup.
    app.state.dns = {QStringLiteral("127.53.0.8"), 2, 1};

    frmMain main(app.state);
    installMainMenu(main, app.state);
    QTest::keyClicks(main.findChild<QLineEdit*>("names"), "taken free Taken2");
    save(&main, "main");

    QTest::mouseClick(main.findChild<QPushButton*>("activate"), Qt::LeftButton);
    QPointer<frmResults> results = test::resultsOf(main);
    // The wait allows up to 20 s for the run to reach Finished, so the picture shows every answer.
    QTRY_COMPARE_WITH_TIMEOUT(results->stage(), frmResults::Stage::Finished, 20000);
    save(results, "results");
    results->close();

    {
        frmDomains domains(app.state);
        save(&domains, "domains-default");
    }
    {
        app.state.searchSet = SearchSet::Selection;
        // This selects the even indices 0, 2, …, 10, which needs at least 11 catalogue entries.
        for (int i = 0; i < 6; ++i)
            app.state.catalogue[i * 2].selected = 1;
        frmDomains domains(app.state);
        save(&domains, "domains-personal");
    }
    {
        frmOptions options(app.state);
        save(&options, "dns-options");
    }
    {
        frmOptionsFirst wizard(app.state);
        save(&wizard, "dns-options-first");
    }
    {
        frmAbout about(app.state);
        save(&about, "about");
    }
    HelpWindow* help = ShowHelp(app.state.dataDir, 1, QStringLiteral("Main"));
    QVERIFY(help);
    // A fixed size makes the help picture the same on every run.
    help->resize(900, 650);
    save(help, "help");
    help->close();
    // cleanPath folds the "/.." so that the printed path is direct.
    qInfo("screenshots in %s", qPrintable(QDir::cleanPath(m_out.absolutePath())));
}

QTEST_MAIN(TestScreenshots)
#include "tst_screenshots.moc"
