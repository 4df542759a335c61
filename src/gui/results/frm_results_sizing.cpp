// The results window's size and placement: the grid sized to its content in twips, the window
// to the grid and to its texts within the screen, the controls placed on every resize.
#include "results/frm_results.h"
#include "results/run_summary.h"
#include "twips.h"
#include "window_frame.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionProgressBar>
#include <QTableView>
#include <algorithm>

namespace nomispot {

namespace {

// Pixels of the progress bar its words cannot use: the style's margins, and half a character
// each side so that they never touch its edges.
int progressMargin(const QProgressBar* bar) {
    QStyleOptionProgressBar option;
    option.initFrom(bar);
    option.textVisible = true;
    const QRect label = bar->style()->subElementRect(QStyle::SE_ProgressBarLabel, &option, bar);
    return bar->width() - label.width() + bar->fontMetrics().averageCharWidth();
}

// The widest word of text: word wrap does not break it.
int widestWord(const QFontMetrics& metrics, const QString& text) {
    int widest = 0;
    for (const QString& word : text.split(u' ', Qt::SkipEmptyParts))
        widest = std::max(widest, metrics.horizontalAdvance(word));
    return widest;
}

} // namespace

double frmResults::textWidthTwips(const QString& text) const {
    return pixelsToTwips(QFontMetricsF(font()).horizontalAdvance(text), this);
}

int frmResults::GetColwidth(int column) const {
    return nomispot::GetColwidth(
        textWidthTwips(m_model.headerData(column - 1, Qt::Horizontal, Qt::DisplayRole).toString()));
}

QRect frmResults::availableScreen() const {
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
}

void frmResults::applySizingSequence() {
    QList<double> headerWidths;
    for (const ResultColumn& column : m_plan.columns)
        headerWidths << textWidthTwips(column.header);
    QList<double> nameWidths;
    for (const QString& name : m_plan.names.Names)
        nameWidths << textWidthTwips(name);
    const GridLayout layout = LayoutGrid(headerWidths, nameWidths);

    // Rounded down, so that the columns never add up to more than the grid is wide.
    const auto pixels = [this](int twips) { return twips * logicalDpiX() / 1440; };
    m_grid->verticalHeader()->setFixedWidth(pixels(layout.columnWidths[0]));
    for (qsizetype c = 1; c < layout.columnWidths.size(); ++c)
        m_grid->setColumnWidth(static_cast<int>(c - 1), pixels(layout.columnWidths[c]));

    const QRect screen = availableScreen();
    const double screenWidth = pixelsToTwips(screen.width(), this);
    const double screenHeight = pixelsToTwipsY(screen.height(), this);
    // Rows that do not all fit bring a vertical scroll bar: room for it, beside the last column.
    double contentWidth = layout.contentWidth;
    if (ComputeWindowLimits(contentWidth, layout.contentHeight, screenWidth, screenHeight)
            .maxHeight < layout.contentHeight + 1450)
        contentWidth += pixelsToTwips(
            m_grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_grid), this);
    // Never so narrow that the title or the progress words are cut.
    m_limits = ComputeWindowLimits(contentWidth, layout.contentHeight, screenWidth, screenHeight,
                                   widthForTexts(widestProgressTexts(m_plan.candidates)));
    setOuterSize(outerWidth(), m_limits->maxHeight);
    sizeItself({m_limits->maxWidth, m_limits->maxHeight});
    placeNearParent();
    applyResize();
    m_grid->viewport()->update();
    update();
}

// Beside the main window rather than wherever the window system puts new windows, and on screen.
void frmResults::placeNearParent() {
    const QWidget* main = parentWidget();
    if (main && main->isVisible())
        moveOnScreen(main->frameGeometry().topLeft() + QPoint(40, 40));
}

void frmResults::moveOnScreen(QPoint topLeft) {
    const QRect screen = availableScreen();
    const QSize outer = size() + frameExtents(this);
    move(std::clamp(topLeft.x(), screen.left(),
                    std::max(screen.left(), screen.right() - outer.width())),
         std::clamp(topLeft.y(), screen.top(),
                    std::max(screen.top(), screen.bottom() - outer.height())));
}

double frmResults::outerWidth() const {
    return pixelsToTwips(width() + frameExtents(this).width(), this);
}

double frmResults::outerHeight() const {
    return pixelsToTwipsY(height() + frameExtents(this).height(), this);
}

void frmResults::setOuterSize(double width, double height) {
    const QSize frame = frameExtents(this);
    resize(twipsToPixels(width, this) - frame.width(),
           twipsToPixelsY(height, this) - frame.height());
}

void frmResults::sizeItself(QSizeF outer) {
    m_ownOuter = outer;
    setOuterSize(outer.width(), outer.height());
    m_ownSize = size();
}

double frmResults::widthForTexts(const QStringList& progressTexts) const {
    // The window manager's title bar shows the title in bold beside the window's icon and three
    // buttons, each about as wide as the bar is high.
    QFont bold = font();
    bold.setBold(true);
    const int titleBar = std::max(frameExtents(this).height(), fontMetrics().height());
    const int title = QFontMetrics(bold).horizontalAdvance(windowTitle()) + 4 * titleBar;
    int words = 0;
    for (const QString& text : progressTexts)
        words = std::max(words, m_progress->fontMetrics().horizontalAdvance(text));
    return std::max(pixelsToTwips(title, this),
                    pixelsToTwips(words + progressMargin(m_progress), this) + kBesideProgressBar);
}

int frmResults::summaryOverflow(double outerWidth) const {
    if (m_summary->isHidden() || m_summary->text().isEmpty())
        return 0;
    // Its place when the grid gives none, as placeSummary makes it: the same at any height.
    const int barTop = twipsToPixelsY(this->outerHeight() - 1100, this);
    const int place =
        std::max(m_progress->height(), m_summary->parentWidget()->height() - 2 - barTop);
    const int width = twipsToPixels(outerWidth - kBesideProgressBar, this);
    return std::max(0, m_summary->heightForWidth(width) - place);
}

void frmResults::showProgressText(const QString& text) {
    m_progress->setFormat(text);
    fitTexts();
}

void frmResults::fitTexts() {
    if (m_inResize || m_fitting || !m_limits)
        return;
    const bool ownSize = size() == m_ownSize && !isMaximized() && !isMinimized() && !isFullScreen();
    if (ownSize) {
        m_fitting = true;
        QSizeF outer = m_ownOuter;
        int words = 0;
        if (!m_progress->isHidden() && !m_progress->text().isEmpty())
            words = m_progress->fontMetrics().horizontalAdvance(m_progress->text()) +
                    progressMargin(m_progress);
        if (!m_summary->isHidden())
            words = std::max(words, widestWord(m_summary->fontMetrics(), m_summary->text()));
        const QRect screen = availableScreen();
        outer.setWidth(
            std::min(std::max(outer.width(), pixelsToTwips(words, this) + kBesideProgressBar),
                     pixelsToTwips(screen.width(), this)));
        // Taller by what the line under the grid lacks, so that the grid keeps its height.
        const double overflow = pixelsToTwipsY(summaryOverflow(outer.width()), this);
        outer.setHeight(std::min(std::max(outer.height(), m_limits->maxHeight + overflow),
                                 pixelsToTwipsY(screen.height(), this)));
        if (outer != m_ownOuter) {
            sizeItself(outer);
            moveOnScreen(frameGeometry().topLeft());
        }
        m_fitting = false;
    }
    // What the window could not grow by, the grid gives.
    applyResize();
}

void frmResults::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    applyResize();
}

void frmResults::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Sized with a frame that was only an estimate: once the real one is known, the window is
    // given its own size again unless the user has resized it meanwhile.
    whenFramed(this, [this] {
        if (m_limits && size() == m_ownSize)
            sizeItself(m_ownOuter);
    });
}

void frmResults::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        applyResize();
}

void frmResults::applyResize() {
    if (m_inResize)
        return;
    m_inResize = true;
    const WindowState state = isMinimized()   ? WindowState::Minimised
                              : isMaximized() ? WindowState::Maximised
                                              : WindowState::Normal;
    const double width = outerWidth();
    const double height = outerHeight();
    // The line under the grid takes from the grid what it needs beyond its place. What the window
    // grew by for it stays its own, so that the grid keeps its height from one run to the next.
    double textRoom = pixelsToTwipsY(summaryOverflow(width), this);
    if (m_limits && size() == m_ownSize)
        textRoom = std::max(textRoom, m_ownOuter.height() - m_limits->maxHeight);
    const ResizePlan plan = Form_Resize(width, height, state, textRoom);
    if (plan.act) {
        if (plan.placeControls) {
            placeInTwips(m_progress, plan.progressBar.left, plan.progressBar.top,
                         plan.progressBar.width, plan.progressBar.height);
            placeSummary();
            placeInTwips(m_butCancelOk, plan.cancelButton.left, plan.cancelButton.top,
                         plan.cancelButton.width, plan.cancelButton.height);
            placeInTwips(m_grid, plan.grid.left, plan.grid.top, plan.grid.width, plan.grid.height);
        }
    }
    m_inResize = false;
}

void frmResults::placeSummary() {
    const QRect bar = m_progress->geometry();
    const int bottom = m_summary->parentWidget()->height() - 2;
    m_summary->setGeometry(bar.left(), bar.top(), bar.width(),
                           std::max(bar.height(), bottom - bar.top()));
}

} // namespace nomispot
