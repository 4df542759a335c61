#include "catalogue/frm_domains.h"

#include "app_info.h"
#include "catalogue/tld_listing.h"
#include "engine/run_plan.h"
#include "settings/settings_ops.h"
#include "twips.h"
#include "window_frame.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWindow>
#include <algorithm>

namespace nomispot {

namespace {

constexpr int kClientWidth = 5265;
// The filter box takes the first row's place; the rows and all below them move down this much.
constexpr int kFilterRoom = 420;
// Window height, frame included, with the default list and with the personal selection.
constexpr int kDefaultHeight = 1400;
constexpr int kUserHeight = 5985 + kFilterRoom;
constexpr int kTypeAheadMs = 1000; // letters typed within this time make one search

template <typename Widget>
Widget* make(const QString& name, QWidget* parent, double left, double top, double width,
             double height) {
    auto* widget = new Widget(parent);
    widget->setObjectName(name);
    placeInTwips(widget, left, top, width, height);
    return widget;
}

QPushButton* makeButton(const QString& name, const QString& text, QWidget* parent, double left,
                        double top) {
    auto* button = make<QPushButton>(name, parent, left, top, 975, 375);
    button->setText(text);
    return button;
}

// Our fonts can be wider than the designed ones: a text control grows to show its whole text.
void fitText(QWidget* widget) {
    if (widget->sizeHint().width() > widget->width())
        widget->resize(widget->sizeHint().width(), widget->height());
}

// Row captions show text as it stands, so "&" is no mnemonic.
QString rowCaption(const TldEntry& entry) {
    return QString(entry.tld + QStringLiteral(" - ") + entry.description)
        .replace(u'&', QStringLiteral("&&"));
}

// The position in shown of the first entry whose TLD begins with typed, a leading dot ignored;
// -1 when none does.
int firstEntryStartingWith(const TldCatalogue& catalogue, const std::vector<int>& shown,
                           QString typed) {
    while (typed.startsWith(u'.'))
        typed.remove(0, 1);
    if (typed.isEmpty())
        return -1;
    const auto found = std::find_if(shown.begin(), shown.end(), [&](int index) {
        return catalogue[index].tld.startsWith(typed, Qt::CaseInsensitive);
    });
    return found == shown.end() ? -1 : int(found - shown.begin());
}

} // namespace

frmDomains::frmDomains(AppState& state, QWidget* parent)
    : QDialog(parent), m_state(state),
      m_defaultDomains(
          make<QRadioButton>(QStringLiteral("defaultdomains"), this, 0, 120, 2415, 255)),
      m_userDomains(make<QRadioButton>(QStringLiteral("userdomains"), this, 0, 600, 3135, 375)),
      m_frame(make<QGroupBox>(QStringLiteral("Frame1"), this, 240, 960, 4935, 4095 + kFilterRoom)),
      m_scroll(new QScrollBar(Qt::Vertical, m_frame)), m_order(listingOrder(state.catalogue)),
      m_shown(m_order) {
    setObjectName(QStringLiteral("frmDomains"));
    setWindowTitle(QStringLiteral("Domains to search"));
    setModal(true);

    m_defaultDomains->setText(QStringLiteral("Check only these domains"));
    m_userDomains->setText(QStringLiteral("Personal selection of domains"));
    auto* label = make<QLabel>(QStringLiteral("staticdomainlabel"), this, 240, 360, 3015, 255);
    label->setText(DefaultTlds::label());
    fitText(m_defaultDomains);
    fitText(m_userDomains);
    fitText(label);
    m_frame->setTitle(QStringLiteral("Select domains you want included in searches"));

    QPushButton* ok = makeButton(QStringLiteral("butOK"), QStringLiteral("OK"), this, 4200, 75);
    QPushButton* cancel =
        makeButton(QStringLiteral("butCancel"), QStringLiteral("Cancel"), this, 4200, 555);
    m_selAll =
        make<QPushButton>(QStringLiteral("butSelAll"), this, 1320, 5160 + kFilterRoom, 1215, 375);
    m_selAll->setText(QStringLiteral("Select All"));
    m_clearAll =
        make<QPushButton>(QStringLiteral("butClearAll"), this, 2760, 5160 + kFilterRoom, 1215, 375);
    m_clearAll->setText(QStringLiteral("Clear All"));
    ok->setDefault(true);

    // Made just before the rows, so that Tab goes from the filter box to them.
    m_filter = make<QLineEdit>(QStringLiteral("txtFilter"), m_frame, 105, 300, 4335, 345);
    m_filter->setPlaceholderText(QStringLiteral("type to filter"));
    m_filter->setAccessibleName(QStringLiteral("Filter domains"));
    m_filter->setClearButtonEnabled(true);
    m_filter->installEventFilter(this);
    connect(m_filter, &QLineEdit::textChanged, this, &frmDomains::applyFilter);

    // The rows, below the filter box: the first two as designed, each further one 250 twips below
    // the one before.
    for (int i = 0; i < kRows; ++i) {
        const int top = kFilterRoom + (i == 0 ? 300 : 570 + (i - 1) * 250);
        m_dom[i] = make<QCheckBox>(QStringLiteral("dom(%1)").arg(i), m_frame, 105, top, 4335, 270);
        // toggled, not clicked: a box ticked by the keyboard or a screen reader counts too.
        connect(m_dom[i], &QCheckBox::toggled, this,
                [this, i](bool ticked) { dom_Click(i, ticked); });
        m_dom[i]->installEventFilter(this);
    }
    // The wheel over the rows or between them scrolls the list.
    m_frame->installEventFilter(this);

    m_scroll->setObjectName(QStringLiteral("VScroll1"));
    placeInTwips(m_scroll, 4680, 165 + kFilterRoom, 195, 3855);
    m_scroll->setSingleStep(1);
    m_scroll->setTracking(true);
    connect(m_scroll, &QScrollBar::valueChanged, this, &frmDomains::RefreshDomainList);
    connect(m_scroll, &QScrollBar::sliderMoved, this, &frmDomains::RefreshDomainList);

    connect(m_defaultDomains, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            showOption(false);
    });
    connect(m_userDomains, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            showOption(true);
    });
    connect(m_selAll, &QPushButton::clicked, this, [this] { setAllDomains(true); });
    connect(m_clearAll, &QPushButton::clicked, this, [this] { setAllDomains(false); });
    connect(ok, &QPushButton::clicked, this, &frmDomains::butOK_Click);
    connect(cancel, &QPushButton::clicked, this, &frmDomains::butCancel_Click);

    applyFilter(QString());
    if (m_state.searchSet == SearchSet::Selection) {
        m_userDomains->setChecked(true);
        showOption(true);
    } else {
        selectDefaultDomains();
    }
}

bool frmDomains::userDomainsSelected() const {
    return m_userDomains->isChecked();
}

void frmDomains::selectDefaultDomains() {
    m_defaultDomains->setChecked(true);
    showOption(false);
}

void frmDomains::RefreshDomainList() {
    const int top = m_scroll->sliderPosition();
    for (int i = 0; i < kRows; ++i) {
        const auto position = static_cast<std::size_t>(top + i);
        const bool present = position < m_shown.size();
        m_dom[i]->setVisible(present);
        if (!present)
            continue;
        const TldEntry& entry = m_state.catalogue[m_shown[position]];
        m_dom[i]->setText(rowCaption(entry));
        // What ticking the row checks: a row with second-level labels is several endings.
        const QString endings =
            QStringLiteral("Checks .") + suffixesOf(entry).join(QStringLiteral(", ."));
        m_dom[i]->setToolTip(endings);
        m_dom[i]->setAccessibleDescription(endings);
        // Only 1 counts as selected; any other stored value shows clear and stays as it is
        // until the box is ticked. Showing a row is no tick.
        const QSignalBlocker quiet(m_dom[i]);
        m_dom[i]->setChecked(entry.isSelected());
    }
}

void frmDomains::butOK_Click() {
    // A personal selection without a single ending would give checks without columns.
    if (userDomainsSelected() &&
        planColumns(true, SearchSet::Selection, m_state.catalogue).empty()) {
        m_state.messages->show(
            {appTitle(),
             QStringLiteral("Choose at least one domain ending, or use the built-in list."),
             MessageIcon::None});
        return;
    }
    SaveTldSelection(*m_state.store, m_state.catalogue);
    m_state.searchSet = userDomainsSelected() ? SearchSet::Selection : SearchSet::DefaultList;
    writeUseUserDomains(*m_state.store, userDomainsSelected());
    accept();
}

void frmDomains::butCancel_Click() {
    LoadTldSelection(*m_state.store, m_state.catalogue);
    reject();
}

void frmDomains::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    applyHeight();
    whenFramed(this, [this] { applyHeight(); });
}

void frmDomains::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    // The frame's size is known only once the window manager has framed the window.
    applyHeight();
}

bool frmDomains::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_filter && event->type() == QEvent::KeyPress)
        return filterKey(*static_cast<QKeyEvent*>(event));
    if (event->type() == QEvent::Wheel) {
        // Handed to the scroll bar, which scrolls by the wheel's lines, at most a page a notch.
        // Not spontaneous, so it does not come back up through the frame.
        QCoreApplication::sendEvent(m_scroll, event);
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        const auto row = std::find(m_dom.begin(), m_dom.end(), watched);
        if (row != m_dom.end())
            return rowKey(m_scroll->value() + int(row - m_dom.begin()),
                          *static_cast<QKeyEvent*>(event));
    }
    return QDialog::eventFilter(watched, event);
}

bool frmDomains::rowKey(int position, const QKeyEvent& key) {
    const int top = m_scroll->value();
    const int page = m_scroll->pageStep();
    const int last = int(m_shown.size()) - 1;
    const bool reverse = layoutDirection() == Qt::RightToLeft;
    if ((key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        switch (key.key()) {
        case Qt::Key_Up:
            showEntry(position - 1, top, Qt::BacktabFocusReason);
            return true;
        case Qt::Key_Down:
            showEntry(position + 1, top, Qt::TabFocusReason);
            return true;
        case Qt::Key_Left:
        case Qt::Key_Right: {
            const bool next = (key.key() == Qt::Key_Right) != reverse;
            showEntry(position + (next ? 1 : -1), top,
                      next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
        case Qt::Key_PageUp:
            showEntry(position - page, top - page, Qt::BacktabFocusReason);
            return true;
        case Qt::Key_PageDown:
            showEntry(position + page, top + page, Qt::TabFocusReason);
            return true;
        case Qt::Key_Home:
            showEntry(0, 0, Qt::BacktabFocusReason);
            return true;
        case Qt::Key_End:
            showEntry(last, last, Qt::TabFocusReason);
            return true;
        default:
            break;
        }
    }
    // Printable text searches; Space stays the box's own, and shortcuts keep their modifiers.
    const QString text = key.text();
    const bool printable = !text.isEmpty() && text.front().isPrint() && !text.front().isSpace();
    if (printable &&
        !(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        typeAhead(text);
        return true;
    }
    return false;
}

void frmDomains::showEntry(int position, int top, Qt::FocusReason reason) {
    if (m_shown.empty())
        return;
    position = std::clamp(position, 0, int(m_shown.size()) - 1);
    // The scroll bar keeps top within its range, and that range keeps the last row filled.
    m_scroll->setValue(std::clamp(top, position - kRows + 1, position));
    m_dom[position - m_scroll->value()]->setFocus(reason);
}

void frmDomains::typeAhead(const QString& text) {
    if (!m_typedAt.isValid() || m_typedAt.hasExpired(kTypeAheadMs))
        m_typed.clear();
    m_typedAt.start();
    m_typed += text;
    const int found = firstEntryStartingWith(m_state.catalogue, m_shown, m_typed);
    if (found >= 0)
        showEntry(found, m_scroll->value(), Qt::OtherFocusReason);
}

void frmDomains::showOption(bool user) {
    m_frame->setVisible(user);
    // Below the frame they lie outside the short window: hidden, they take no focus or keys.
    m_selAll->setVisible(user);
    m_clearAll->setVisible(user);
    m_outerHeightTwips = user ? kUserHeight : kDefaultHeight;
    applyHeight();
}

void frmDomains::dom_Click(int row, bool ticked) {
    const auto position = static_cast<std::size_t>(m_scroll->sliderPosition() + row);
    if (position < m_shown.size())
        m_state.catalogue[m_shown[position]].selected = ticked ? 1 : 0;
}

// With a filter typed, what the user sees is all: entries it hides keep their ticks.
void frmDomains::setAllDomains(bool selected) {
    for (const int index : m_shown)
        m_state.catalogue[index].selected = selected ? 1 : 0;
    RefreshDomainList();
}

void frmDomains::applyFilter(const QString& text) {
    m_shown = filterListing(m_state.catalogue, m_order, text);
    const int count = int(m_shown.size());
    const QSignalBlocker quiet(m_scroll);
    // With fewer entries than rows the list does not scroll. A page is the rows shown.
    m_scroll->setRange(0, std::max(0, count - kRows));
    m_scroll->setPageStep(std::clamp(count, 1, kRows));
    m_scroll->setValue(0);
    RefreshDomainList();
}

bool frmDomains::filterKey(const QKeyEvent& key) {
    if (key.modifiers() & ~Qt::KeypadModifier)
        return false;
    // Esc empties the box first; only an empty box lets it close the dialog.
    if (key.key() == Qt::Key_Escape && !m_filter->text().isEmpty()) {
        m_filter->clear();
        return true;
    }
    // Down goes on to the first entry listed.
    if (key.key() == Qt::Key_Down && !m_shown.empty()) {
        showEntry(0, 0, Qt::TabFocusReason);
        return true;
    }
    return false;
}

void frmDomains::applyHeight() {
    const int frame = frameExtents(this).height();
    const QSize size(twipsToPixels(kClientWidth, this),
                     std::max(1, twipsToPixelsY(m_outerHeightTwips, this) - frame));
    if (size != this->size() || size != minimumSize() || size != maximumSize())
        setFixedSize(size);
}

} // namespace nomispot
