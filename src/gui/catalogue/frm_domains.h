#pragma once

#include "app_state.h"

#include <QDialog>
#include <QElapsedTimer>
#include <array>
#include <vector>

class QCheckBox;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;

namespace nomispot {

// "Domains to search": the default TLD list or a personal selection of catalogue entries, ticked
// in 14 rows that the scroll bar re-labels. The rows list the generic TLDs, then the country
// codes, each alphabetically; the filter box above them narrows the list to the TLDs containing
// what is typed. The wheel, the paging and arrow keys and type-ahead over the rows move through
// the whole list. Modal; the caller owns it and creates it anew for each opening, since each
// creation loads the option from the store.
class frmDomains : public QDialog {
    Q_OBJECT
public:
    static constexpr int kRows = 14;

    explicit frmDomains(AppState& state, QWidget* parent = nullptr);

    // Whether checks search the personal selection rather than the default list.
    bool userDomainsSelected() const;
    // Acts as a click on the default-list option.
    void selectDefaultDomains();
    // Fills the rows from the list at the scroll position.
    void RefreshDomainList();

    void butOK_Click();
    void butCancel_Click();

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showOption(bool user);
    void dom_Click(int row, bool ticked);
    void setAllDomains(bool selected);
    // Shows the entries whose TLD contains text; hidden ones keep their ticks.
    void applyFilter(const QString& text);
    // Keys on the row showing the list's entry at position; false for keys the box handles.
    bool rowKey(int position, const QKeyEvent& key);
    // Keys in the filter box; false for keys the box handles itself.
    bool filterKey(const QKeyEvent& key);
    // Shows the list's entry at position with the list scrolled as near to top as keeps it in
    // view, and gives its box the focus.
    void showEntry(int position, int top, Qt::FocusReason reason);
    // Adds text to what was typed within the last second and shows the first entry it begins.
    void typeAhead(const QString& text);
    // Keeps the window, frame included, at the height of the chosen option.
    void applyHeight();

    AppState& m_state;
    QRadioButton* m_defaultDomains;
    QRadioButton* m_userDomains;
    QGroupBox* m_frame;
    QLineEdit* m_filter = nullptr;
    std::array<QCheckBox*, kRows> m_dom{};
    QScrollBar* m_scroll;
    QPushButton* m_selAll = nullptr;
    QPushButton* m_clearAll = nullptr;
    std::vector<int> m_order; // catalogue indices in the order listed
    std::vector<int> m_shown; // those the filter lets through
    int m_outerHeightTwips = 0;
    QString m_typed;
    QElapsedTimer m_typedAt;
};

} // namespace nomispot
