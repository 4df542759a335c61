/*
 * Tests three pure sizing functions of the results window, all working in twips. LayoutGrid turns
 * header and name widths into column widths and a content size. ComputeWindowLimits gives the
 * window's largest size for that content, the screen and the width some text needs. Form_Resize
 * plans the size and the grid and control rectangles for a window size and state. Each row holds
 * inputs and expected outputs, and no state is shared between rows.
 */
#include "results/grid_layout.h"

#include <QTest>

using namespace nomispot;

class TestGridLayout : public QObject {
    Q_OBJECT
private slots:
    void layout_data();
    void layout();
    void limits_data();
    void limits();
    void resize_data();
    void resize();
};

void TestGridLayout::layout_data() {
    QTest::addColumn<QList<double>>("headers");
    QTest::addColumn<QList<double>>("names");
    QTest::addColumn<QList<int>>("widths");
    QTest::addColumn<double>("contentWidth");
    QTest::addColumn<double>("contentHeight");

    // One name under the eight default TLDs, headers of 345 twips.
    QTest::newRow("one name, eight columns")
        << QList<double>(8, 345.0) << QList<double>{600.4}
        << (QList<int>{850} + QList<int>(8, 545)) << 600.0 + 8 * 545 + 50 << 2 * 301.0;
    // Traced: the widest name, 700.6, rounds to 701, and its column adds 250 to make 951. The
    // header of 100 adds 200 to make 300. Content width is 701 + 300 + 50, and height is 301 for
    // the header row plus each of the three names.
    QTest::newRow("widest name rounded")
        << QList<double>{100} << QList<double>{400, 700.6, 650} << QList<int>{951, 300}
        << 701.0 + 300 + 50 << 4 * 301.0;
    // Rounding is half to even, so 100.5 gives 100 and 101.5 gives 102, making the columns 300 and
    // 302. With no names the first column is 250.
    QTest::newRow("header width rounds half to even")
        << QList<double>{100.5, 101.5} << QList<double>{} << QList<int>{250, 300, 302}
        << 0.0 + 602 + 50 << 301.0;
    // 2049 × 301 is 616749, the height the limits test feeds in for a list of this length.
    QTest::newRow("2048 names") << QList<double>{300} << QList<double>(2048, 500.0)
                                << QList<int>{750, 500} << 500.0 + 500 + 50 << 2049 * 301.0;
}

void TestGridLayout::layout() {
    QFETCH(QList<double>, headers);
    QFETCH(QList<double>, names);
    QFETCH(QList<int>, widths);
    QFETCH(double, contentWidth);
    QFETCH(double, contentHeight);
    const GridLayout l = LayoutGrid(headers, names);
    QCOMPARE(l.columnWidths, widths);
    QCOMPARE(l.contentWidth, contentWidth);
    QCOMPARE(l.contentHeight, contentHeight);
}

void TestGridLayout::limits_data() {
    QTest::addColumn<double>("contentWidth");
    QTest::addColumn<double>("contentHeight");
    QTest::addColumn<double>("maxWidth");
    QTest::addColumn<double>("maxHeight");
    QTest::addColumn<double>("textWidth");         // what the title and the progress words need
    const double screenW = 28800, screenH = 16200; // 1920 x 1080 at 96 DPI

    // Content of 5000 × 602 gives a window of 5350 × 2052, which is 350 wider and 1450 taller.
    QTest::newRow("fits") << 5000.0 << 602.0 << 5350.0 << 2052.0 << 0.0;
    QTest::newRow("narrow content opens 2500 wide") << 1000.0 << 602.0 << 2500.0 << 2052.0 << 0.0;
    // 1500 + 350 stays under the 2500 floor, and the height is cut to 0.9 of the screen, 14580.
    QTest::newRow("2048 names capped by the screen")
        << 1500.0 << 616749.0 << 2500.0 << 0.9 * screenH << 0.0;
    QTest::newRow("wide content capped") << 40000.0 << 602.0 << 0.9 * screenW << 2052.0 << 0.0;
    // Text wider than the content sets the width as it is, 5200, with no 350 added.
    QTest::newRow("text wider than the content") << 1000.0 << 602.0 << 5200.0 << 2052.0 << 5200.0;
    QTest::newRow("text within the content") << 5000.0 << 602.0 << 5350.0 << 2052.0 << 4000.0;
    // Text past 0.9 of the screen (25920) is still given its width, up to the screen's full width,
    // as the next row's 28800 shows.
    QTest::newRow("text beyond 0.9 of the screen")
        << 40000.0 << 602.0 << 27000.0 << 2052.0 << 27000.0;
    QTest::newRow("text wider than the screen") << 1000.0 << 602.0 << screenW << 2052.0 << 40000.0;
}

void TestGridLayout::limits() {
    QFETCH(double, contentWidth);
    QFETCH(double, contentHeight);
    QFETCH(double, maxWidth);
    QFETCH(double, maxHeight);
    QFETCH(double, textWidth);
    const WindowLimits l =
        ComputeWindowLimits(contentWidth, contentHeight, 28800, 16200, textWidth);
    QCOMPARE(l.maxWidth, maxWidth);
    QCOMPARE(l.maxHeight, maxHeight);
    // 2500 wins over a tiny screen.
    QCOMPARE(ComputeWindowLimits(100, 100, 1000, 1000).maxWidth, 2500.0);
}

void TestGridLayout::resize_data() {
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("act");
    QTest::addColumn<double>("newWidth");
    QTest::addColumn<double>("newHeight");
    QTest::addColumn<bool>("place");
    QTest::addColumn<double>("textRoom"); // what the line under the grid needs beyond its place
    QTest::addColumn<double>("taken");    // what the grid gives for it

    // States travel through the rows as int and are cast back to WindowState at the call.
    const int normal = int(WindowState::Normal);
    // Controls move only when the width exceeds 1700 and the height exceeds 1300; either one at
    // its bound keeps them where they are.
    QTest::newRow("height 1300 keeps controls")
        << 3000.0 << 1300.0 << normal << true << 3000.0 << 1300.0 << false << 0.0 << 0.0;
    QTest::newRow("width 1700 keeps controls")
        << 1700.0 << 3000.0 << normal << true << 1700.0 << 3000.0 << false << 0.0 << 0.0;
    QTest::newRow("1701 x 1301 moves them")
        << 1701.0 << 1301.0 << normal << true << 1701.0 << 1301.0 << true << 0.0 << 0.0;
    QTest::newRow("larger than the content follows")
        << 9000.0 << 7000.0 << normal << true << 9000.0 << 7000.0 << true << 0.0 << 0.0;
    QTest::newRow("minimised") << 9000.0 << 9000.0 << int(WindowState::Minimised) << false << 0.0
                               << 0.0 << false << 0.0 << 0.0;
    QTest::newRow("maximised follows") << 20000.0 << 11000.0 << int(WindowState::Maximised) << true
                                       << 20000.0 << 11000.0 << true << 0.0 << 0.0;
    QTest::newRow("text room from the grid")
        << 5000.0 << 4000.0 << normal << true << 5000.0 << 4000.0 << true << 450.0 << 450.0;
    // Asked for 2000, the grid gives only what still leaves it a header and one row: 2500 − 1170 −
    // 2 × kRowHeight.
    QTest::newRow("the grid keeps a header and a row")
        << 5000.0 << 2500.0 << normal << true << 5000.0 << 2500.0 << true << 2000.0
        << 2500.0 - 1170 - 2 * kRowHeight;
    QTest::newRow("too low to give any")
        << 5000.0 << 1500.0 << normal << true << 5000.0 << 1500.0 << true << 300.0 << 0.0;
}

void TestGridLayout::resize() {
    QFETCH(double, width);
    QFETCH(double, height);
    QFETCH(int, state);
    QFETCH(bool, act);
    QFETCH(double, newWidth);
    QFETCH(double, newHeight);
    QFETCH(bool, place);
    QFETCH(double, textRoom);
    QFETCH(double, taken);

    const ResizePlan p = Form_Resize(width, height, WindowState(state), textRoom);
    QCOMPARE(p.act, act);
    QCOMPARE(p.placeControls, place);
    // A plan that does not act, as when minimised, carries no size to check.
    if (!act)
        return;
    QCOMPARE(p.width, newWidth);
    QCOMPARE(p.height, newHeight);
    if (place) {
        // Traced for 5000 × 4000 with 450 taken: the bar sits at (120, 2450) and is 3530 wide. The
        // button sits at x 3635 and is 1215 wide. The grid is 4850 × 2380.
        QCOMPARE(p.progressBar, (Rect{120, newHeight - 1100 - taken, newWidth - 1470, 375}));
        QCOMPARE(p.cancelButton, (Rect{newWidth - 1365, newHeight - 1100 - taken, 1215, 375}));
        QCOMPARE(p.grid, (Rect{0, 0, newWidth - 150, newHeight - 1170 - taken}));
    }
}

QTEST_GUILESS_MAIN(TestGridLayout)
#include "tst_grid_layout.moc"
