// Every control a keyboard reaches has a name a screen reader can say.
#include "catalogue/frm_domains.h"
#include "help/frm_about.h"
#include "names/frm_main.h"
#include "names/main_menu.h"
#include "results/frm_results.h"
#include "settings/frm_options.h"
#include "settings/frm_options_first.h"
#include "test_app.h"

#include <QAccessible>
#include <QLineEdit>
#include <QTest>

using namespace nomispot;

class TestAccessibility : public QObject {
    Q_OBJECT
private slots:
    void everyControlHasAName();
};

// Opens every window of the app, including a results window from a real Check of "foo". Every
// visible control that Tab reaches must give Qt's accessibility layer a non-empty name. A failure
// message names the window and control by objectName.
void TestAccessibility::everyControlHasAName() {
    test::TestApp app;
    // A nameserver and a catalogue are set so the Check can open a results window.
    app.state.dns = {QStringLiteral("127.0.0.1"), 1000, 1};
    app.state.catalogue = test::makeCatalogue({"com;C;s;", "uk;U;s;co"});
    frmMain main(app.state);
    installMainMenu(main, app.state);
    main.show();
    QTest::keyClicks(main.findChild<QLineEdit*>(QStringLiteral("names")), QStringLiteral("foo"));
    main.activate_Click();
    QVERIFY(test::resultsOf(main));
    frmDomains domains(app.state);
    frmOptions options(app.state);
    frmOptionsFirst wizard(app.state);
    frmAbout about(app.state);
    const QList<QWidget*> windows{&main, test::resultsOf(main), &domains, &options, &wizard,
                                  &about};
    for (QWidget* window : windows) {
        window->show();
        for (QWidget* w : window->findChildren<QWidget*>()) {
            // Controls that are hidden, or whose focus policy lacks Tab, are not reached by the
            // keyboard and are skipped.
            if (!w->isVisible() || !(w->focusPolicy() & Qt::TabFocus))
                continue;
            QAccessibleInterface* control = QAccessible::queryAccessibleInterface(w);
            QVERIFY2(control && !control->text(QAccessible::Name).isEmpty(),
                     qPrintable(window->objectName() + u' ' + w->objectName()));
        }
    }
    // The results window is closed here. The other windows are locals and end with the function.
    test::resultsOf(main)->close();
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
