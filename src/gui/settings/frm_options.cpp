/*
 * Builds the non-modal DNS options dialog, which deletes itself when closed: a column of labels
 * and the shared DnsFields widgets, with OK and Cancel stacked to its right, in a grid held at its
 * content's size. The constructor fills the boxes from the state's DNS settings only once the
 * layout is built. OK leaves validation, storage and messages to DnsFields::accept and closes only
 * when that accepts. Cancel reloads the DNS settings from the store into the state, then closes.
 */
#include "settings/frm_options.h"

#include "settings/settings_ops.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace nomispot {

namespace {

// The text is decoded as Latin-1, so the constant strings passed here show as written only if they
// hold Latin-1 characters alone.
QLabel* makeLabel(const QString& name, const char* text, QWidget* parent) {
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setObjectName(name);
    return label;
}

QPushButton* makeButton(const QString& name, const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    return button;
}

} // namespace

frmOptions::frmOptions(AppState& state, QWidget* parent)
    : QDialog(parent), m_state(state), m_fields(this) {
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(QStringLiteral("DNS Options"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);

    auto* fields = new QVBoxLayout;
    fields->addWidget(makeLabel(QStringLiteral("LabelAsk"), "Ask :", this));
    // askRow builds the choice of whom to ask on this first call; until some dialog asks for it,
    // those radio buttons do not exist.
    fields->addWidget(m_fields.askRow());
    fields->addSpacing(6);
    fields->addWidget(makeLabel(QStringLiteral("Label1"), "DNS to query :", this));
    fields->addWidget(m_fields.server());
    fields->addSpacing(6);
    fields->addWidget(makeLabel(QStringLiteral("Label2"), kDelayLabelText, this));
    fields->addWidget(m_fields.delayRow());
    fields->addSpacing(6);
    fields->addWidget(makeLabel(QStringLiteral("Label3"), kRetriesLabelText, this));
    fields->addWidget(m_fields.retriesRow());
    fields->addStretch();

    QPushButton* ok = makeButton(QStringLiteral("butOK"), QStringLiteral("OK"), this);
    QPushButton* cancel = makeButton(QStringLiteral("butCancel"), QStringLiteral("Cancel"), this);
    ok->setDefault(true);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch();

    auto* layout = new QGridLayout(this);
    layout->setHorizontalSpacing(16);
    layout->addLayout(fields, 0, 0);
    layout->addLayout(buttons, 0, 1);
    // SetFixedSize pins the dialog to the layout's size hint: the user cannot resize it, and it
    // follows its content instead.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(ok, &QPushButton::clicked, this, &frmOptions::butOK_Click);
    connect(cancel, &QPushButton::clicked, this, &frmOptions::butCancel_Click);

    // Loading comes last, once every box exists, so the dialog opens showing what state.dns holds.
    m_fields.load(m_state.dns);
}

void frmOptions::butOK_Click() {
    // On refusal accept has already shown its message, and the dialog stays open for another try.
    if (m_fields.accept(m_state))
        accept();
}

void frmOptions::butCancel_Click() {
    // Reloading from the store undoes any change left in state.dns, so the state again matches
    // what is saved.
    LoadDnsSettings(*m_state.store, m_state.dns);
    reject();
}

} // namespace nomispot
