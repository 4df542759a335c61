// The results window shows its texts whole at the size it opens at, whatever the size of its
// grid: the title, the progress words in the bar, the summary under the grid and the registries'
// totals after Confirm. Under a real window manager (Xvfb with openbox), where the title bar and
// the frame exist; run by tests/wm/run_under_openbox.sh.
#include "names/frm_main.h"
#include "nsd_server.h"
#include "rdap_server.h"
#include "results/frm_results.h"
#include "test_app.h"
#include "whois_server.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionProgressBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace nomispot;

namespace {

const QString kNameserver = QStringLiteral("127.53.0.44");

// Records every text the progress bar paints that its label area cannot show whole.
class BarWatch : public QObject {
public:
    explicit BarWatch(QProgressBar* bar) : QObject(bar), m_bar(bar) {
        bar->installEventFilter(this);
    }
    QStringList cut;   // "text: needed > room"
    QStringList shown; // every text painted
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_bar && event->type() == QEvent::Paint && !m_bar->text().isEmpty()) {
            QStyleOptionProgressBar option;
            option.initFrom(m_bar);
            option.minimum = m_bar->minimum();
            option.maximum = m_bar->maximum();
            option.progress = m_bar->value();
            option.text = m_bar->text();
            option.textVisible = true;
            const int room =
                m_bar->style()->subElementRect(QStyle::SE_ProgressBarLabel, &option, m_bar).width();
            const int needed = m_bar->fontMetrics().horizontalAdvance(m_bar->text());
            if (!shown.contains(option.text))
                shown << option.text;
            if (needed > room)
                cut << QStringLiteral("%1: %2 > %3").arg(option.text).arg(needed).arg(room);
        }
        return false;
    }

private:
    QProgressBar* m_bar;
};

// Why the summary line is not shown whole, or nothing: every wrapped line as wide as the label at
// most, every line within its height, and the label within the window.
QString summaryCut(const QLabel* label) {
    if (!label->isVisible())
        return QStringLiteral("hidden");
    const QRect room(0, 0, label->width(), QWIDGETSIZE_MAX);
    const QRect text = label->fontMetrics().boundingRect(room, Qt::TextWordWrap, label->text());
    if (text.width() > label->width() || label->heightForWidth(label->width()) > label->height() ||
        text.height() > label->height())
        return QStringLiteral("%1x%2 text in %3x%4")
            .arg(text.width())
            .arg(std::max(text.height(), label->heightForWidth(label->width())))
            .arg(label->width())
            .arg(label->height());
    if (label->geometry().bottom() >= label->parentWidget()->height())
        return QStringLiteral("below the window");
    return {};
}

// Why the window manager cannot show the title whole, or nothing: the title bar holds the title in
// a bold face beside the window's icon and three buttons, each about as wide as the bar is high.
QString titleCut(const QWidget* window) {
    QFont bold = QApplication::font();
    bold.setBold(true);
    const int bar = window->geometry().top() - window->frameGeometry().top();
    const int needed = QFontMetrics(bold).horizontalAdvance(window->windowTitle()) + 4 * bar;
    if (needed > window->frameGeometry().width())
        return QStringLiteral("%1 > %2").arg(needed).arg(window->frameGeometry().width());
    return {};
}

bool isFramed(const QWidget* window) {
    return window->frameGeometry().size() != window->size();
}

} // namespace

class TestResultsTexts : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void textsWhole_data();
    void textsWhole();

private:
    std::unique_ptr<test::NsdServer> m_nsd;
    QTemporaryDir m_dir;
};

// The nameserver knows zz, where every name is free, and no other suffix; no registry is known for
// zz, so that a confirmation ends at once.
void TestResultsTexts::initTestCase() {
    m_nsd = std::make_unique<test::NsdServer>(kNameserver, QMap<QString, QString>{{"zz", ""}});
    NOMISPOT_REQUIRE_SERVER_RUNNING(*m_nsd);
    const QString bootstrap = m_dir.filePath(QStringLiteral("rdap-dns.json"));
    QVERIFY(test::writeRdapBootstrap(bootstrap, {}));
    qputenv("NOMISPOT_RDAP_BOOTSTRAP", QFile::encodeName(bootstrap));
    QFile whois(m_dir.filePath(QStringLiteral("whois-servers.tsv")));
    QVERIFY(whois.open(QIODevice::WriteOnly) && whois.write(test::whoisServersTable({})) > 0);
    whois.close();
    qputenv("NOMISPOT_WHOIS_SERVERS", QFile::encodeName(whois.fileName()));
}

void TestResultsTexts::textsWhole_data() {
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    // A check takes 2,048 names and endings together at most: 8 and 301 columns take 256 and 6
    // rows.
    QTest::newRow("1 column, 1 row") << 1 << 1;
    QTest::newRow("1 column, 2000 rows") << 1 << 2000;
    QTest::newRow("8 columns, 1 row") << 8 << 1;
    QTest::newRow("8 columns, 256 rows") << 8 << 256;
    QTest::newRow("301 columns, 1 row") << 301 << 1;
    QTest::newRow("301 columns, 6 rows") << 301 << 6;
}

void TestResultsTexts::textsWhole() {
    QFETCH(int, columns);
    QFETCH(int, rows);

    // The columns: zz, then t001 … as far as needed, all unknown to the nameserver.
    test::TestApp app;
    QStringList lines{QStringLiteral("zz;Free names;;")};
    for (int i = 1; i < 301; ++i)
        lines << QStringLiteral("t%1;Unknown;;").arg(i, 3, 10, QChar(u'0'));
    app.state.catalogue = test::makeCatalogue(lines);
    for (int i = 0; i < columns; ++i)
        app.state.catalogue[i].selected = 1;
    app.state.searchSet = SearchSet::Selection;
    app.state.dns = {kNameserver, 2, 1};
    QStringList names;
    for (int r = 1; r <= rows; ++r)
        names << QStringLiteral("name%1").arg(r);

    frmMain window(app.state);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.findChild<QLineEdit*>(QStringLiteral("names"))->setText(names.join(u' '));
    window.activate_Click();
    QPointer<frmResults> results = test::resultsOf(window);
    QVERIFY(results);
    QCOMPARE(results->colCount(), columns);
    const BarWatch* bar =
        new BarWatch(results->findChild<QProgressBar*>(QStringLiteral("ProgressBar")));
    QVERIFY(QTest::qWaitForWindowExposed(results));
    QTRY_VERIFY_WITH_TIMEOUT(isFramed(results), 10000);
    QVERIFY2(titleCut(results).isEmpty(), qPrintable(titleCut(results)));
    // The line under the grid whole; the window grows for it, so that the grid keeps its size,
    // and stays on the screen. Empty when so, else what is wrong.
    auto* summary = results->findChild<QLabel*>(QStringLiteral("lblSummary"));
    const auto* grid = results->findChild<QTableView*>();
    const QSize gridSize = grid->size();
    const auto underTheGrid = [&]() -> QString {
        if (const QString cut = summaryCut(summary); !cut.isEmpty())
            return cut + u'\n' + results->summary();
        if (grid->size() != gridSize)
            return QStringLiteral("grid %1x%2, was %3x%4")
                .arg(grid->width())
                .arg(grid->height())
                .arg(gridSize.width())
                .arg(gridSize.height());
        if (!results->screen()->availableGeometry().contains(results->frameGeometry()))
            return QStringLiteral("off the screen");
        return {};
    };

    QTRY_COMPARE_WITH_TIMEOUT(results->stage(), frmResults::Stage::Finished, 60000);
    QTRY_VERIFY2(underTheGrid().isEmpty(), qPrintable(underTheGrid()));

    results->findChild<QAction*>(QStringLiteral("mnuConfirm"))->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(results->stage(), frmResults::Stage::Finished, 60000);
    QVERIFY2(results->summary().contains(QStringLiteral("Registries: ")),
             qPrintable(results->summary()));
    QTRY_VERIFY2(underTheGrid().isEmpty(), qPrintable(underTheGrid()));

    QVERIFY2(bar->cut.isEmpty(), qPrintable(bar->cut.mid(0, 5).join(u'\n')));
    QVERIFY(!bar->shown.isEmpty());
    results->discard();
    QTRY_VERIFY(!results);
}

QTEST_MAIN(TestResultsTexts)
#include "tst_results_texts.moc"
