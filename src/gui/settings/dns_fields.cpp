/*
 * Builds and runs the nameserver, delay and retries fields of a settings dialog; the two number
 * boxes each sit in a row with up/down arrows. askRow optionally adds a pair of radio buttons
 * choosing between the user's nameserver and each TLD's own nameservers. load fills the fields
 * from DnsSettings. accept validates them and, only if every check passes, writes them into
 * AppState and the store. load sets the radio buttons only when askRow has already been called,
 * and accept then falls back to the stored choice.
 */
#include "settings/dns_fields.h"

#include "app_info.h"
#include "settings/dns_input.h"
#include "settings/settings_ops.h"
#include "settings/system_resolver.h"
#include "settings/up_down.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <algorithm>

namespace nomispot {

namespace {

QLineEdit* makeBox(const QString& name, const QString& accessibleName, const QString& tip,
                   QWidget* parent) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setAccessibleName(accessibleName);
    box->setToolTip(tip);
    return box;
}

// A narrow box for a number of up to maxLength characters, with its arrows at its right.
QWidget* makeNumberRow(QLineEdit* box, int maxLength, const QString& arrowsName, int minimum,
                       int maximum, QWidget* parent) {
    auto* row = new QWidget(parent);
    // The box was made with the dialog as parent; it is moved into the row so that the row's
    // layout can hold it.
    box->setParent(row);
    box->setMaxLength(maxLength);
    // Room for two digits more than the box takes, plus 8 pixels: for maxLength 4, the width of
    // "000000" and 8.
    box->setFixedWidth(box->fontMetrics().horizontalAdvance(QString(maxLength + 2, u'0')) + 8);
    auto* arrows = new UpDown(box, minimum, maximum, row);
    arrows->setObjectName(arrowsName);
    arrows->setFixedHeight(box->sizeHint().height());

    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(box);
    layout->addWidget(arrows);
    // The stretch keeps the box and its arrows together at the left instead of spreading them over
    // the row.
    layout->addStretch();
    return row;
}

// Sets a number box; a stored number longer than the box takes is shown whole, not cut.
void setNumberText(QLineEdit* box, const QString& text, int maxLength) {
    // QLineEdit cuts text longer than its maximum length: for maxLength 4 and "12345" the limit
    // becomes 5. It stays raised until the next call.
    box->setMaxLength(std::max(maxLength, static_cast<int>(text.size())));
    box->setText(text);
}

} // namespace

// The rows take m_delay and m_retries, so those boxes must be built first; members are initialised
// in their declaration order.
DnsFields::DnsFields(QWidget* dialog)
    : m_server(makeBox(QStringLiteral("txtDNSserver"), QStringLiteral("Nameserver"),
                       QStringLiteral("The domainname or IP adress of the nameserver to query."),
                       dialog)),
      m_delay(makeBox(
          QStringLiteral("txtDNSdelay"), QStringLiteral("Delay between queries in ms"),
          QStringLiteral("The delay between each request issued to the selected nameserver."),
          dialog)),
      m_retries(makeBox(QStringLiteral("txtDNSretries"), QStringLiteral("Retries"),
                        QStringLiteral("The maximum number of times the program will query the "
                                       "nameserver for each domain."),
                        dialog)),
      m_delayRow(makeNumberRow(m_delay, kDelayMaxLength, QStringLiteral("UpDown2"), kMinDelayMs,
                               kMaxDelayMs, dialog)),
      m_retriesRow(makeNumberRow(m_retries, kRetriesMaxLength, QStringLiteral("UpDown1"),
                                 kMinRetries, kMaxRetries, dialog)),
      m_dialog(dialog) {}

// Built on the first call only; later calls return the same row.
QWidget* DnsFields::askRow() {
    if (m_askRow)
        return m_askRow;
    m_askRow = new QWidget(m_dialog);
    m_askNameserver = new QRadioButton(QStringLiteral("my nameserver"), m_askRow);
    m_askNameserver->setObjectName(QStringLiteral("optAskNameserver"));
    m_askNameserver->setToolTip(QStringLiteral("Ask the nameserver below, which looks each "
                                               "name up."));
    m_askDirect = new QRadioButton(QStringLiteral("each TLD's own nameservers"), m_askRow);
    m_askDirect->setObjectName(QStringLiteral("optAskDirect"));
    m_askDirect->setToolTip(QStringLiteral("Ask the nameservers of each domain ending, found "
                                           "from the root servers: no nameserver in between. "
                                           "The delay is kept per server."));
    auto* layout = new QHBoxLayout(m_askRow);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_askNameserver);
    layout->addWidget(m_askDirect);
    layout->addStretch();
    // The nameserver is not asked while each TLD's own are.
    QObject::connect(m_askDirect, &QRadioButton::toggled, m_server,
                     [this](bool direct) { m_server->setEnabled(!direct); });
    return m_askRow;
}

void DnsFields::load(const DnsSettings& dns) {
    setNumberText(m_retries, QString::number(dns.retries), kRetriesMaxLength);
    m_server->setText(dns.nameserver);
    // What an empty box means, so that it can be left empty on purpose.
    const QString system = systemNameserver();
    m_server->setPlaceholderText(
        system.isEmpty() ? QStringLiteral("Empty: the system's nameserver (none found)")
                         : QStringLiteral("Empty: the system's nameserver (%1)").arg(system));
    setNumberText(m_delay, QString::number(dns.delayMs), kDelayMaxLength);
    if (m_askRow) {
        m_askDirect->setChecked(dns.direct);
        m_askNameserver->setChecked(!dns.direct);
    }
}

bool DnsFields::accept(AppState& state) {
    const DnsValidation result =
        ValidateDnsInput(DnsInput{m_server->text(), m_delay->text(), m_retries->text()});
    // Rewritten texts go back into the boxes even when validation fails, so the user sees what was
    // checked.
    if (result.delayText)
        m_delay->setText(*result.delayText);
    if (result.retriesText)
        m_retries->setText(*result.retriesText);
    if (!result.settings) {
        state.messages->show(
            Message{appTitle(), result.settings.error().message, MessageIcon::None});
        return false;
    }
    // Without the ask row, the choice already stored is kept.
    const bool direct = m_askRow ? m_askDirect->isChecked() : state.dns.direct;
    // A text no run could use is refused here, not first at the next check; while each TLD's
    // own nameservers are asked, the box is not used and is kept as it stands.
    if (const Status server = CheckNameserverInput(m_server->text()); !server && !direct) {
        state.messages->show(Message{appTitle(), server.error().message, MessageIcon::None});
        m_server->setFocus();
        m_server->selectAll();
        return false;
    }
    // The direct choice comes from the form, not from the validated settings.
    state.dns = *result.settings;
    state.dns.direct = direct;
    SaveDnsSettings(*state.store, state.dns);
    return true;
}

} // namespace nomispot
