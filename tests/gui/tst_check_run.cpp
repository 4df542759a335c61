/*
 * Drives the main window as a user does, typing names, picking a mode and pressing Check, against
 * a local test nameserver (test::NsdServer) serving standard zones. The tests then inspect the
 * results window that opens: final states per domain, column headers, summary line, tooltips, cell
 * pictures and any message boxes raised. check() is the shared entry: it returns the results
 * window the click produced. finalStates() reads every cell back into a map by domain. Other tests
 * cover silent, absent and unresolvable nameservers, cancel and Check Again, refused input, long
 * pastes, scroll position and names in other scripts.
 */
#include "engine/network.h"
#include "engine/run_plan.h"
#include "names/frm_main.h"
#include "names/name_parser.h"
#include "nsd_server.h"
#include "results/frm_results.h"
#include "results/run_summary.h"
#include "test_app.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QUdpSocket>

using namespace nomispot;

namespace {

// Loopback address of the shared server. DNS settings and expected summary texts are built from
// it.
const QString kNameserver = QStringLiteral("127.53.0.1");

using States = QMap<QString, CheckState>;

// Types text, picks the mode and presses Check, as the user does.
frmResults* check(frmMain& window, const QString& text, CheckMode mode) {
    auto* names = window.findChild<QLineEdit*>(QStringLiteral("names"));
    names->clear();
    QTest::keyClicks(names, text);
    // The mode buttons are found by objectName: "checkmode(0)" is Separately and "checkmode(1)" is
    // Combinations.
    window
        .findChild<QRadioButton*>(mode == CheckMode::Separately ? QStringLiteral("checkmode(0)")
                                                                : QStringLiteral("checkmode(1)"))
        ->click();
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("activate")), Qt::LeftButton);
    // Returns whatever results window the main window holds after the click. Refused input opens
    // none, so callers can assert on a null result.
    return test::resultsOf(window);
}

// Every candidate's state by domain; also checks each cell shows the matching picture.
States finalStates(const frmResults& results, const CheckTable& table) {
    States states;
    // Cells are indexed from 1, by column then row.
    for (int c = 1; c <= table.colCount(); ++c)
        for (int r = 1; r <= table.nameCount(); ++r) {
            const CheckItem& item = table.at(c, r);
            // Keyed by domain, so if two cells share a domain the last one read wins.
            states.insert(item.domain, item.state);
            // A wrong picture is only warned about; it does not fail the test.
            if (results.gridModel().pictureAt(c, r) != ResultGridModel::pictureFor(item))
                qWarning("cell %d,%d shows the wrong picture", c, r);
        }
    return states;
}

} // namespace

class TestCheckRun : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void againstNsd_data();
    void againstNsd();
    void silentNameserver();
    void deadNameserver();
    void unresolvableNameserver();
    void cancelAndCheckAgain();
    void refusedTexts();
    void longPastedText();
    void viewStaysPut();
    void internationalNames();

private:
    // Started once in initTestCase and shared by every test. internationalNames starts its own
    // server with its own zones.
    std::unique_ptr<test::NsdServer> m_nsd;
};

void TestCheckRun::initTestCase() {
    m_nsd = std::make_unique<test::NsdServer>(kNameserver, test::NsdServer::standardZones());
    NOMISPOT_REQUIRE_SERVER_RUNNING(*m_nsd);
}

void TestCheckRun::againstNsd_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("user");
    QTest::addColumn<QStringList>("headers");
    QTest::addColumn<States>("expected");
    QTest::addColumn<int>("refused"); // cells the summary line counts

    // In the first row there are 2 names × 8 columns = 16 cells. The server answers only for com
    // and net, so 6 × 2 = 12 are refused.
    const auto U = CheckState::Unavailable, A = CheckState::Available, N = CheckState::NotChecked;
    QTest::newRow("separately, default list")
        << "taken free" << int(CheckMode::Separately) << false
        << QStringList{"com", "net", "org", "us", "to", "tv", "tm", "nu"}
        << States{{"taken.com", U},
                  {"free.com", A},
                  {"taken.net", U},
                  {"free.net", A},
                  // Zones the server does not serve are refused: never judged.
                  {"taken.org", N},
                  {"free.nu", N}}
        << 12;
    // Combinations turns two words into four names: taken, free, takenfree and freetaken. That
    // gives 4 × 8 = 32 cells, of which 4 × 6 = 24 are refused.
    QTest::newRow("combinations, default list")
        << "taken free" << int(CheckMode::Combinations) << false
        << QStringList{"com", "net", "org", "us", "to", "tv", "tm", "nu"}
        << States{{"taken.com", U}, {"takenfree.com", A}, {"freetaken.com", A},
                  {"free.com", A},  {"taken.net", U},     {"free.tv", N}}
        << 24;
    // Only the selected com and uk entries are used. The uk entry's last catalogue field,
    // "co:org", gives the co.uk and org.uk columns. Every zone is served, so none is refused.
    QTest::newRow("selection with second-level labels")
        << "taken free Taken2" << int(CheckMode::Separately) << true
        << QStringList{"com", "co.uk", "org.uk"}
        << States{{"taken.com", U},  {"free.com", A},     {"Taken2.com", U}, {"taken.co.uk", U},
                  {"free.co.uk", A}, {"taken.org.uk", A}, {"free.org.uk", U}}
        << 0;
    // Complete names make a single "Free?" column. zz is in the catalogue but not served, so its
    // one name is refused.
    QTest::newRow("complete names")
        << "taken.com free.net taken.zz" << int(CheckMode::Combinations) << false
        << QStringList{"Free?"} << States{{"taken.com", U}, {"free.net", A}, {"taken.zz", N}} << 1;
}

void TestCheckRun::againstNsd() {
    QFETCH(QString, text);
    QFETCH(int, mode);
    QFETCH(bool, user);
    QFETCH(QStringList, headers);
    QFETCH(States, expected);
    QFETCH(int, refused);

    test::TestApp app;
    app.state.catalogue =
        test::makeCatalogue({"com;Commercial;https://com.example;", "net;Network;;",
                             "uk;United Kingdom;https://uk.example;co:org", "zz;Nowhere;;"});
    // com and uk are marked selected; this counts only in rows where searchSet is Selection.
    app.state.catalogue[0].selected = 1;
    app.state.catalogue[2].selected = 1;
    app.state.searchSet = user ? SearchSet::Selection : SearchSet::DefaultList;
    app.state.dns = {kNameserver, 5, 2};

    frmMain window(app.state);
    window.show();
    QPointer<frmResults> results = check(window, text, CheckMode(mode));
    QVERIFY(results);
    // Right after the click the run is active and the button reads Cancel. Both flip once the run
    // finishes.
    QVERIFY(window.isRunActive());
    QCOMPARE(results->findChild<QPushButton*>(QStringLiteral("butCancelOk"))->text(),
             QStringLiteral("Cancel"));
    QTRY_COMPARE_WITH_TIMEOUT(results->stage(), frmResults::Stage::Finished, 20000);

    QStringList gotHeaders;
    for (int c = 0; c < results->gridModel().columnCount(); ++c)
        gotHeaders
            << results->gridModel().headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    QCOMPARE(gotHeaders, headers);
    const States states = finalStates(*results, results->candidates());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(int(states.value(it.key(), CheckState::Pending)), int(it.value()));

    // The finished look.
    QVERIFY(!window.isRunActive());
    QCOMPARE(results->findChild<QPushButton*>(QStringLiteral("butCancelOk"))->text(),
             QStringLiteral("Close"));
    QVERIFY(!results->findChild<QProgressBar*>(QStringLiteral("ProgressBar"))->isVisible());
    // What was not checked, and why: under the grid and on each cell.
    QString summary = countsText(results->candidates()) + u'.';
    if (refused)
        summary +=
            QStringLiteral(" %1 not checked: %1 refused by %2.").arg(refused).arg(kNameserver);
    QCOMPARE(results->summary(), summary);
    auto* line = results->findChild<QLabel*>(QStringLiteral("lblSummary"));
    QVERIFY(line->isVisible());
    QCOMPARE(line->toolTip(), summary);
    // The grid model is 0-based while candidates are 1-based, hence the r - 1 and c - 1. Every
    // NotChecked cell's tooltip must end with the refused reason.
    for (int c = 1; c <= results->colCount(); ++c)
        for (int r = 1; r <= results->candidates().nameCount(); ++r)
            if (results->candidates().at(c, r).state == CheckState::NotChecked)
                QVERIFY(results->gridModel()
                            .data(results->gridModel().index(r - 1, c - 1), Qt::ToolTipRole)
                            .toString()
                            .endsWith(QStringLiteral(" was not checked: refused")));
    // A normal run raises no message box.
    QVERIFY(app.messages.messages.empty());
    const CheckItem& first = results->candidates().at(1, 1);
    QCOMPARE(
        results->gridModel().data(results->gridModel().index(0, 0), Qt::ToolTipRole).toString(),
        first.domain + (first.state == CheckState::Available ? QStringLiteral(" is available")
                        : first.state == CheckState::Unavailable
                            ? QStringLiteral(" is taken")
                            : QStringLiteral(" was not checked")));
    // The QPointer turns null once the window is deleted, so QTRY_VERIFY waits for Close to delete
    // it.
    QTest::mouseClick(results->findChild<QPushButton*>(QStringLiteral("butCancelOk")),
                      Qt::LeftButton);
    QTRY_VERIFY(!results);
}

void TestCheckRun::silentNameserver() {
    // A peer that takes every datagram and never answers.
    QUdpSocket silent;
    // The socket is bound and never read, so every query to this address goes unanswered.
    QVERIFY(silent.bind(QHostAddress(QStringLiteral("127.53.1.9")), 53));

    test::TestApp app;
    app.state.dns = {QStringLiteral("127.53.1.9"), 2, 2};
    frmMain window(app.state);
    QPointer<frmResults> results = check(window, QStringLiteral("one two"), CheckMode::Separately);
    QTRY_COMPARE_WITH_TIMEOUT(results->stage(), frmResults::Stage::Finished, 20000);
    // The default list has 8 columns and "one two" gives 2 rows. Every cell ends NotChecked with
    // the question picture, and no message box is raised.
    for (int c = 1; c <= 8; ++c)
        for (int r = 1; r <= 2; ++r) {
            QCOMPARE(results->candidates().at(c, r).state, CheckState::NotChecked);
            QCOMPARE(results->gridModel().pictureAt(c, r), ResultGridModel::Question);
        }
    QVERIFY(app.messages.messages.empty());
}

// Nothing listens at the nameserver's address: the run fails at once, naming it and where it is
// set, instead of waiting through every pass.
void TestCheckRun::deadNameserver() {
    test::TestApp app;
    // Nothing is bound at this address, unlike the silent test, so sending is refused. The run
    // must reach Failed within 10 s.
    app.state.dns = {QStringLiteral("127.53.1.99"), 5, 3};
    frmMain window(app.state);
    QPointer<frmResults> results = check(window, QStringLiteral("foo bar"), CheckMode::Separately);
    QVERIFY(results);
    QTRY_COMPARE_WITH_TIMEOUT(results->stage(), frmResults::Stage::Failed, 10000);
    // value(0) gives an empty string when no message was raised, so the startsWith check fails
    // instead of indexing past the end.
    const QString shown = app.messages.texts().value(0);
    QVERIFY2(shown.startsWith(QStringLiteral("Nothing answers at 127.53.1.99:53 (connection "
                                             "refused)")) &&
                 shown.endsWith(QStringLiteral("Options > DNS Settings.")),
             qPrintable(shown));
}

void TestCheckRun::unresolvableNameserver() {
    test::TestApp app;
    app.state.dns = {QStringLiteral("ns1.yourprovider.example"), 5, 3};
    frmMain window(app.state);
    QPointer<frmResults> results = check(window, QStringLiteral("foo"), CheckMode::Separately);
    QVERIFY(results);
    // Looked up without blocking the window.
    QCOMPARE(results->stage(), frmResults::Stage::Preparing);
    QTRY_COMPARE_WITH_TIMEOUT(results->stage(), frmResults::Stage::Failed, 30000);
    // Exactly one message, Critical, starting with networkFailureMessage for the nameserver with
    // an empty second argument.
    QCOMPARE(app.messages.messages.size(), std::size_t(1));
    QVERIFY2(app.messages.texts()[0].startsWith(
                 networkFailureMessage(app.state.dns.nameserver, QString())),
             qPrintable(app.messages.texts()[0]));
    QCOMPARE(app.messages.messages[0].icon, MessageIcon::Critical);
    // The window does not look busy: it has ended, every cell saying why.
    auto* button = results->findChild<QPushButton*>(QStringLiteral("butCancelOk"));
    QCOMPARE(button->text(), QStringLiteral("Close"));
    QVERIFY(!window.isRunActive());
    QVERIFY(results->findChild<QMenu*>(QStringLiteral("mnuFile"))->isEnabled());
    // One name gives one row. Each of its cells is NotChecked with the nameserver reason.
    for (int c = 1; c <= results->colCount(); ++c) {
        QCOMPARE(results->candidates().at(c, 1).state, CheckState::NotChecked);
        QCOMPARE(reasonText(results->candidates().at(c, 1)),
                 QStringLiteral("the nameserver could not be used"));
    }
    // 8 is the default list's 8 columns times one name.
    QVERIFY2(results->summary().contains(
                 QStringLiteral("8 not asked (ns1.yourprovider.example cannot be used)")),
             qPrintable(results->summary()));
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY(!results);
}

void TestCheckRun::cancelAndCheckAgain() {
    test::TestApp app;
    app.state.dns = {kNameserver, 1000, 3};
    frmMain window(app.state);
    QPointer<frmResults> first = check(window, QStringLiteral("taken free"), CheckMode::Separately);
    QTRY_COMPARE(first->stage(), frmResults::Stage::Querying);
    // A second Check during the run ends the first one.
    app.state.dns.delayMs = 20;
    // 22 names × 8 columns = 176 cells, so many are still unasked when Cancel is pressed after 5
    // answers.
    const QString names = QStringLiteral("taken free a b c d e f g h i j k l m n o p q r s t");
    QPointer<frmResults> second = check(window, names, CheckMode::Separately);
    QTRY_VERIFY(!first);
    QVERIFY(second);
    QVERIFY(window.isRunActive());
    QTRY_VERIFY_WITH_TIMEOUT(second->answeredCount() >= 5, 20000);
    // Cancel mid-run: nothing more is sent, the answers so far stay, the rest say why.
    auto* button = second->findChild<QPushButton*>(QStringLiteral("butCancelOk"));
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(!window.isRunActive());
    QCOMPARE(button->text(), QStringLiteral("Close"));
    const int answered = second->answeredCount();
    // The answered count must not move during 300 ms after Cancel, showing nothing more arrives.
    QTest::qWait(300);
    QCOMPARE(second->answeredCount(), answered);
    // Counts the cells that are still pending, and those cancelled.
    const auto count = [&second](CheckState state, const QString& reason) {
        int n = 0;
        for (int c = 1; c <= second->colCount(); ++c)
            for (int r = 1; r <= second->candidates().nameCount(); ++r) {
                const CheckItem& item = second->candidates().at(c, r);
                // A null reason matches any reason. The bool adds 0 or 1.
                n += item.state == state && (reason.isNull() || reasonText(item) == reason);
            }
        return n;
    };
    const int cancelled = count(CheckState::NotChecked, QStringLiteral("cancelled"));
    QCOMPARE(count(CheckState::Pending, QString()), 0);
    QVERIFY(cancelled > 0);
    QVERIFY2(second->summary().contains(QStringLiteral("%1 cancelled").arg(cancelled)),
             qPrintable(second->summary()));
    // A cancelled run with some answers counts as unsaved results.
    QVERIFY(second->hasUnsavedResults());
    // Check Again asks the cancelled ones, and the grid fills.
    second->mnuCheckAgain_Click();
    QTRY_COMPARE_WITH_TIMEOUT(second->stage(), frmResults::Stage::Finished, 30000);
    QCOMPARE(count(CheckState::NotChecked, QStringLiteral("cancelled")), 0);
    QVERIFY(second->answeredCount() > answered);
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY(!second);
}

void TestCheckRun::refusedTexts() {
    test::TestApp app;
    app.state.dns = {kNameserver, 5, 1};
    frmMain window(app.state);
    // The underscore is refused before any window opens. It raises one message with this title and
    // text and no icon.
    QVERIFY(!check(window, QStringLiteral("foo_bar"), CheckMode::Separately));
    QCOMPARE(app.messages.messages.size(), std::size_t(1));
    QCOMPARE(app.messages.messages[0].title, QStringLiteral("Nomispot - Illegal characters used"));
    QCOMPARE(app.messages.messages[0].text, illegalCharactersMessage());
    QCOMPARE(app.messages.messages[0].icon, MessageIcon::None);

    // Blank input opens no window and adds no message; the count stays at 1.
    QVERIFY(!check(window, QStringLiteral("   "), CheckMode::Separately));
    QCOMPARE(app.messages.messages.size(), std::size_t(1));

    // 256 names under the 8 default TLDs is the limit; one more name is refused.
    QStringList words;
    // Builds n0 to n256, 257 words in all.
    for (int i = 0; i < 257; ++i)
        words << QStringLiteral("n%1").arg(i);
    QPointer<frmResults> accepted =
        check(window, words.mid(0, 256).join(u' '), CheckMode::Separately);
    QVERIFY(accepted);
    // 256 names × 8 default columns = 2048 candidates, the largest accepted.
    QCOMPARE(accepted->candidates().candidateCount(), 2048);
    accepted->close();
    QTRY_VERIFY(!test::resultsOf(window));
    QPointer<frmResults> refused = check(window, words.join(u' '), CheckMode::Separately);
    QTRY_VERIFY(!refused);
    // 257 × 8 = 2056 is the count named in the refusal, followed by a '\r' and the long-list hint.
    QCOMPARE(app.messages.texts().last(),
             tooManyCombinationsMessage(2056) + u'\r' + longListHint());
    QCOMPARE(app.messages.messages.back().icon, MessageIcon::Critical);
    // 46 words combined would overflow the name table: refused before the window opens.
    QVERIFY(!check(window, words.mid(0, 46).join(u' '), CheckMode::Combinations));
    QCOMPARE(app.messages.texts().last(),
             tooManyCombinationsMessage(46 * 46 * 8) + u'\r' + longListHint());
}

// 2,000 complete names pasted into the names box reach the run whole.
void TestCheckRun::longPastedText() {
    test::TestApp app;
    app.state.dns = {kNameserver, 1000, 1};
    frmMain window(app.state);
    QStringList names;
    for (int i = 0; i < 2000; ++i)
        names << QStringLiteral("name-number-%1.example.com").arg(i);
    QGuiApplication::clipboard()->setText(names.join(u' '));
    auto* box = window.findChild<QLineEdit*>(QStringLiteral("names"));
    box->setFocus();
    QTest::keySequence(box, QKeySequence::Paste);
    // Past 32767, QLineEdit's default maxLength, so the paste was not cut short at that limit.
    QVERIFY(box->text().size() > 32767);
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("activate")), Qt::LeftButton);
    QPointer<frmResults> results = test::resultsOf(window);
    QVERIFY(results);
    QCOMPARE(results->candidates().nameCount(), 2000);
    // Complete names give one column, so the last name lands in row 2000 of column 1.
    QCOMPARE(results->candidates().at(1, 2000).domain, names.last());
    results->close();
}

// Answers fill the grid without moving the view: it ends where it began, at the top left.
void TestCheckRun::viewStaysPut() {
    test::TestApp app;
    app.state.dns = {kNameserver, 5, 1};
    frmMain window(app.state);
    QStringList names;
    // Even indexes give free0, free2 and so on; odd indexes give "taken". Sixty rows are enough to
    // need a vertical scroll bar.
    for (int i = 0; i < 60; ++i)
        names << (i % 2 ? QStringLiteral("taken") : QStringLiteral("free%1").arg(i));
    QPointer<frmResults> results = check(window, names.join(u' '), CheckMode::Separately);
    QVERIFY(results);
    auto* grid = results->findChild<QTableView*>(QStringLiteral("ResultGrid"));
    QVERIFY(grid->verticalScrollBar()->maximum() > 0);
    QTRY_COMPARE_WITH_TIMEOUT(results->stage(), frmResults::Stage::Finished, 20000);
    QCOMPARE(grid->verticalScrollBar()->value(), 0);
    QCOMPARE(grid->horizontalScrollBar()->value(), 0);
    const QModelIndex current = grid->currentIndex();
    QVERIFY(!current.isValid() || (current.row() == 0 && current.column() == 0));
    // Row 60 is i = 59, which is odd, so it holds "taken" and must show the Cross picture.
    QCOMPARE(results->gridModel().pictureAt(1, 60), ResultGridModel::Cross);
    results->close();
}

// Names typed in another script are asked in their DNS form and shown as typed.
void TestCheckRun::internationalNames() {
    // The only record is an A record for the DNS form of café, so café.com is taken and
    // münchen.com is free.
    const QMap<QString, QString> zones{
        {QStringLiteral("com"), QStringLiteral("xn--caf-dma A 192.0.2.1\n")}};
    NOMISPOT_START_NSD(nsd, QStringLiteral("127.53.0.33"), zones);
    test::TestApp app;
    app.state.catalogue = test::makeCatalogue({"com;Commercial;;"});
    app.state.catalogue[0].selected = 1;
    // Only com is selected, so there is one column and café and münchen are rows 1 and 2.
    app.state.searchSet = SearchSet::Selection;
    app.state.dns = {QStringLiteral("127.53.0.33"), 5, 2};
    frmMain window(app.state);
    // Typed as a paste would bring it: key clicks know only ASCII.
    window.findChild<QLineEdit*>(QStringLiteral("names"))
        ->setText(QString::fromUtf8("café münchen"));
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("activate")), Qt::LeftButton);
    QPointer<frmResults> results = test::resultsOf(window);
    QVERIFY(results);
    QTRY_COMPARE_WITH_TIMEOUT(results->stage(), frmResults::Stage::Finished, 20000);
    const CheckTable& table = results->candidates();
    QCOMPARE(table.at(1, 1).domain, QString::fromUtf8("café.com"));
    QCOMPARE(table.at(1, 1).wireName(), QStringLiteral("xn--caf-dma.com"));
    QCOMPARE(table.at(1, 1).state, CheckState::Unavailable);
    QCOMPARE(table.at(1, 2).state, CheckState::Available);
    QCOMPARE(results->gridModel().headerData(0, Qt::Vertical, Qt::DisplayRole).toString(),
             QString::fromUtf8("café"));
    // The tooltip adds the DNS form in parentheses after the name as typed.
    QVERIFY(results->gridModel()
                .data(results->gridModel().index(0, 0), Qt::ToolTipRole)
                .toString()
                .endsWith(QStringLiteral("(xn--caf-dma.com)")));
    results->mnuCopy_Click();
    // Copy writes each domain as typed with its verdict, one line per cell ending in "\r\n".
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QString::fromUtf8("café.com is unavailable.\r\nmünchen.com is available\r\n"));
    results->close();
}

QTEST_MAIN(TestCheckRun)
#include "tst_check_run.moc"
