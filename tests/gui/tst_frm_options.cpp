/*
 * Qt Test suite that drives the two DNS option dialogs, frmOptions and frmOptionsFirst, with
 * simulated keys and clicks, then checks what reaches memory, the settings store and the message
 * log. Each test builds a fresh TestApp and usually seeds memory and store with kStored or the
 * first-run values. It then opens a dialog on app.state, types into the three boxes and presses a
 * button. Finally it compares app.state.dns, a reload through onDisk and app.messages. Dialogs
 * created with new delete themselves on closing and are watched through QPointer, while stack
 * dialogs switch WA_DeleteOnClose off where a close would otherwise free a stack object.
 */
#include "settings/dns_input.h"
#include "settings/frm_options.h"
#include "settings/frm_options_first.h"
#include "settings/settings_ops.h"
#include "settings/up_down.h"
#include "test_app.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

using namespace nomispot;
using nomispot::test::TestApp;

namespace nomispot {
// Lets QCOMPARE print DnsSettings on a mismatch; it sits in nomispot so argument-dependent lookup
// finds it. A value {"ns", 6, 2} prints as {"ns", 6, 2}, and QTest frees the returned string.
char* toString(const DnsSettings& dns) {
    return QTest::toString(
        QStringLiteral("{\"%1\", %2, %3}").arg(dns.nameserver).arg(dns.delayMs).arg(dns.retries));
}
} // namespace nomispot

namespace {

// Baseline seeded by storeAsMenuDoes; refused, cancelled and frame-closed dialogs must leave both
// memory and disk equal to it.
const DnsSettings kStored{QStringLiteral("ns.stored.example"), 60, 4};

// Searches the whole child tree by objectName and yields null when nothing matches, which
// wizardTexts uses to prove a button is absent. The QWidget default lets layout checks skip the
// type.
template <typename T = QWidget> T* child(const QWidget* dialog, const char* name) {
    return dialog->findChild<T*>(QString::fromLatin1(name));
}

// Replaces a box's text through the keyboard, as a user would.
void type(QLineEdit* box, const QString& text) {
    // Focus comes first so the key events reach this box; selecting all before Delete makes the
    // typed text replace the old one rather than append to it.
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
}

// A press and release at the button's centre, which emits clicked as a real click would.
void click(const QWidget* dialog, const char* button) {
    QTest::mouseClick(child<QPushButton>(dialog, button), Qt::LeftButton);
}

// The three box texts in dialog order, used both to type and to read back.
struct Boxes {
    QString server, delay, retries;
};

// Boxes are filled server, delay, retries, each replacing what the dialog loaded.
void typeAll(const QWidget* dialog, const Boxes& boxes) {
    type(child<QLineEdit>(dialog, "txtDNSserver"), boxes.server);
    type(child<QLineEdit>(dialog, "txtDNSdelay"), boxes.delay);
    type(child<QLineEdit>(dialog, "txtDNSretries"), boxes.retries);
}

// Reads the texts as displayed; after OK these show the numbers as the dialog rewrote them, for
// example "50" for a typed "0050".
Boxes shown(const QWidget* dialog) {
    return {child<QLineEdit>(dialog, "txtDNSserver")->text(),
            child<QLineEdit>(dialog, "txtDNSdelay")->text(),
            child<QLineEdit>(dialog, "txtDNSretries")->text()};
}

// Loads through the store that app.loadFromDisk() returns, so checks see what was saved and not
// just app.state.dns.
DnsSettings onDisk(const TestApp& app) {
    DnsSettings dns;
    LoadDnsSettings(*app.loadFromDisk(), dns);
    return dns;
}

// The store and memory as the menu item leaves them before the dialog opens.
void storeAsMenuDoes(TestApp& app) {
    // Memory and store both start at kStored; tests that need them to differ change app.state.dns
    // after this call.
    app.state.dns = kStored;
    SaveDnsSettings(*app.store, app.state.dns);
}

} // namespace

// QTest runs each private slot as a test and, for a slot with a matching _data slot, runs it once
// per row added there.
class TestFrmOptions : public QObject {
    Q_OBJECT
private slots:
    void fields_data();
    void fields();
    void optionsDialog();
    void okStores_data();
    void okStores();
    void refused_data();
    void refused();
    void messagesInOrder();
    void nameserverChecked_data();
    void nameserverChecked();
    void cancelReloads();
    void frameCloseChangesNothing();
    void arrows_data();
    void arrows();
    void longStoredNumbersShowWhole();
    void wizardTexts();
    void doneOverwritesFirstRunValues();
    void askChoice();
    void wizardRefusesAndStays();
    void wizardFrameCloseKeepsFirstRunValues();
};

// One row per dialog, so the shared-box checks run for both.
void TestFrmOptions::fields_data() {
    QTest::addColumn<bool>("wizard");
    QTest::newRow("frmOptions") << false;
    QTest::newRow("frmOptionsFirst") << true;
}

// Both dialogs share the same boxes, filled from memory.
void TestFrmOptions::fields() {
    QFETCH(bool, wizard);
    TestApp app;
    app.state.dns = DnsSettings{QStringLiteral("ns.memory.example"), 75, 2};
    std::unique_ptr<QDialog> dialog;
    if (wizard)
        dialog = std::make_unique<frmOptionsFirst>(app.state);
    else
        dialog = std::make_unique<frmOptions>(app.state);
    // Keeps the unique_ptr the sole owner; without this a close would delete the object behind it.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    QCOMPARE(dialog->windowTitle(), "DNS Options");

    auto* server = child<QLineEdit>(dialog.get(), "txtDNSserver");
    auto* delay = child<QLineEdit>(dialog.get(), "txtDNSdelay");
    auto* retries = child<QLineEdit>(dialog.get(), "txtDNSretries");
    QVERIFY(server && delay && retries);
    QCOMPARE(server->text(), "ns.memory.example");
    QCOMPARE(delay->text(), "75");
    QCOMPARE(retries->text(), "2");
    QCOMPARE(server->toolTip(), "The domainname or IP adress of the nameserver to query.");
    QCOMPARE(delay->toolTip(), "The delay between each request issued to the selected nameserver.");
    QCOMPARE(retries->toolTip(), "The maximum number of times the program will query the "
                                 "nameserver for each domain.");
    // Four and two characters match the widest in-range values, 1000 and 10; the server box keeps
    // QLineEdit's default limit.
    QCOMPARE(delay->maxLength(), 4);
    QCOMPARE(retries->maxLength(), 2);
    QVERIFY(server->maxLength() >= 32767);

    // UpDown2 serves the delay box and UpDown1 the retries box, the reverse of their screen order.
    auto* upDown2 = child<UpDown>(dialog.get(), "UpDown2");
    auto* upDown1 = child<UpDown>(dialog.get(), "UpDown1");
    QVERIFY(upDown1 && upDown2);
    QCOMPARE(upDown2->buddy(), delay);
    QCOMPARE(upDown1->buddy(), retries);
    // These ranges are the clamps the arrows test relies on: 5 to 1000 for delay, 1 to 10 for
    // retries.
    QCOMPARE(std::pair(upDown2->minimum(), upDown2->maximum()), std::pair(5, 1000));
    QCOMPARE(std::pair(upDown1->minimum(), upDown1->maximum()), std::pair(1, 10));

    QCOMPARE(child<QLabel>(dialog.get(), "Label2")->text(),
             "Delay between queries (1/1000th seconds):");
    QCOMPARE(child<QLabel>(dialog.get(), "Label3")->text(),
             "Number of retries on each domain name:");
    // Only the first-run dialog is modal.
    QCOMPARE(dialog->isModal(), wizard);

    // The arrows sit at the right of their box.
    dialog->show();
    // Layout geometry is only final once the window is exposed; mapping before that could compare
    // default positions.
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    // Corners are mapped into window coordinates so widgets with different parents compare on one
    // axis.
    const auto right = [](const QWidget* w) { return w->mapTo(w->window(), w->rect().topRight()); };
    const auto left = [](const QWidget* w) { return w->mapTo(w->window(), w->rect().topLeft()); };
    QVERIFY(left(upDown2).x() >= right(delay).x());
    // Arrow and box tops may differ by at most two pixels.
    QVERIFY(std::abs(left(upDown2).y() - left(delay).y()) <= 2);
    QVERIFY(left(upDown1).x() >= right(retries).x());
}

// Checks the texts and the two-column layout that only frmOptions has.
void TestFrmOptions::optionsDialog() {
    TestApp app;
    frmOptions dialog(app.state);
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    QCOMPARE(child<QLabel>(&dialog, "Label1")->text(), "DNS to query :");
    QCOMPARE(child<QPushButton>(&dialog, "butOK")->text(), "OK");
    QCOMPARE(child<QPushButton>(&dialog, "butCancel")->text(), "Cancel");

    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Fields in the left column, top to bottom; OK above Cancel in the right one.
    const auto pos = [&](const char* name) {
        // Each widget's origin is mapped into dialog coordinates.
        const QWidget* w = child(&dialog, name);
        return w->mapTo(&dialog, QPoint(0, 0));
    };
    QVERIFY(pos("Label1").y() < pos("txtDNSserver").y());
    QVERIFY(pos("txtDNSserver").y() < pos("Label2").y());
    QVERIFY(pos("Label2").y() < pos("txtDNSdelay").y());
    QVERIFY(pos("txtDNSdelay").y() < pos("Label3").y());
    QVERIFY(pos("Label3").y() < pos("txtDNSretries").y());
    // OK must start past the server box's last pixel column, placing it in the right column.
    QVERIFY(pos("butOK").x() >
            pos("txtDNSserver").x() + child(&dialog, "txtDNSserver")->width() - 1);
    QVERIFY(pos("butOK").y() < pos("butCancel").y());
}

// The first three columns are typed, then the expected stored value, then what the delay and
// retries boxes show after OK.
void TestFrmOptions::okStores_data() {
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("delay");
    QTest::addColumn<QString>("retries");
    QTest::addColumn<DnsSettings>("stored");
    QTest::addColumn<QString>("delayBox");
    QTest::addColumn<QString>("retriesBox");

    // clang-format off
    QTest::newRow("bounds")              << "192.0.2.1"      << "5"    << "10"
                                         << DnsSettings{"192.0.2.1", 5, 10}       << "5"    << "10";
    QTest::newRow("leading zeros")       << "ns.example.org" << "0050" << "3"
                                         << DnsSettings{"ns.example.org", 50, 3}  << "50"   << "3";
    // Halves round to even: 6.5 becomes 6 and 2.5 becomes 2, both in range.
    QTest::newRow("rounded")             << "ns"             << "6.5"  << "2.5"
                                         << DnsSettings{"ns", 6, 2}               << "6"    << "2";
    QTest::newRow("IPv6 with a port")    << "[2001:db8::1]:53" << "1000" << "1"
                                         << DnsSettings{"[2001:db8::1]:53", 1000, 1} << "1000" << "1";
    // The nameserver is stored with its blanks, while "1e2" reads as 100 and "+3" as 3.
    QTest::newRow("nameserver as typed") << " ns.example.org " << "1e2" << "+3"
                                         << DnsSettings{" ns.example.org ", 100, 3} << "100" << "3";
    // clang-format on
}

// Each row types all three boxes over kStored and presses OK, expecting no message and the same
// value in memory and on disk.
void TestFrmOptions::okStores() {
    QFETCH(QString, server);
    QFETCH(QString, delay);
    QFETCH(QString, retries);
    QFETCH(DnsSettings, stored);
    QFETCH(QString, delayBox);
    QFETCH(QString, retriesBox);

    TestApp app;
    storeAsMenuDoes(app);
    // Created with new because OK deletes it; the QPointer turns null once that happens.
    QPointer<frmOptions> dialog = new frmOptions(app.state);
    dialog->show();
    typeAll(dialog, {server, delay, retries});
    // Before OK the box still holds the raw text, so the rewrite happens only on OK.
    QCOMPARE(shown(dialog).delay, delay); // typed, not yet checked
    click(dialog, "butOK");

    // The boxes show the rounded numbers as the dialog closes.
    QCOMPARE(shown(dialog).delay, delayBox);
    QCOMPARE(shown(dialog).retries, retriesBox);
    QVERIFY(app.messages.messages.empty());
    QCOMPARE(app.state.dns, stored);
    QCOMPARE(onDisk(app), stored);
    QVERIFY(!dialog->isVisible());
    // QTRY_VERIFY spins the event loop until the deferred deletion has run.
    QTRY_VERIFY(dialog.isNull()); // gone, so the next opening loads afresh
}

// Each row gives one expected message and the box texts left after the refusal.
void TestFrmOptions::refused_data() {
    QTest::addColumn<QString>("delay");
    QTest::addColumn<QString>("retries");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("delayBox");
    QTest::addColumn<QString>("retriesBox");

    const QString retries = QString::fromLatin1(kRetriesRangeMessage);
    const QString delay = QString::fromLatin1(kDelayRangeMessage);
    // clang-format off
    QTest::newRow("neither numeric")       << "abc"  << "x"  << retries << "abc"  << "x";
    QTest::newRow("empty delay")           << ""     << "3"  << delay   << ""     << "3";
    QTest::newRow("delay 1001")            << "1001" << "3"  << delay   << "1001" << "3";
    QTest::newRow("retries 11")            << "50"   << "11" << retries << "50"   << "11";
    // ".5" rounds to even, giving 0, which is below the retries minimum of 1; the box is rewritten
    // to "0".
    QTest::newRow("half rounds to zero")   << "50"   << ".5" << retries << "50"   << "0";
    // "9e99" is refused with the delay message and the box keeps the typed text.
    QTest::newRow("too large for 16 bits") << "9e99" << "3"  << delay   << "9e99" << "3";
    // 4.4 rounds to 4, below the delay minimum of 5; the box shows "4" even though OK is refused.
    QTest::newRow("rounded, then refused") << "4.4"  << "3"  << delay   << "4"    << "3";
    // clang-format on
}

// The typed nameserver is valid, so only the two numbers decide; exactly one message must appear
// and nothing may be saved.
void TestFrmOptions::refused() {
    QFETCH(QString, delay);
    QFETCH(QString, retries);
    QFETCH(QString, message);
    QFETCH(QString, delayBox);
    QFETCH(QString, retriesBox);

    TestApp app;
    storeAsMenuDoes(app);
    QPointer<frmOptions> dialog = new frmOptions(app.state);
    dialog->show();
    typeAll(dialog, {QStringLiteral("ns.typed.example"), delay, retries});
    click(dialog, "butOK");

    QCOMPARE(app.messages.messages.size(), std::size_t(1));
    const Message& shownMessage = app.messages.messages.front();
    QCOMPARE(shownMessage.title, "Nomispot");
    QCOMPARE(shownMessage.text, message);
    // Title "Nomispot" and no icon.
    QCOMPARE(shownMessage.icon, MessageIcon::None);
    QCOMPARE(shown(dialog).delay, delayBox);
    QCOMPARE(shown(dialog).retries, retriesBox);
    QVERIFY(dialog->isVisible());
    QCOMPARE(app.state.dns, kStored);
    QCOMPARE(onDisk(app), kStored);
    // The dialog stayed open and never deleted itself, so the test deletes it.
    delete dialog;
}

// Retries "0" and delay "2": the delay message first, then after the fix the retries one.
void TestFrmOptions::messagesInOrder() {
    TestApp app;
    storeAsMenuDoes(app);
    QPointer<frmOptions> dialog = new frmOptions(app.state);
    dialog->show();
    typeAll(dialog, {QStringLiteral("ns"), QStringLiteral("2"), QStringLiteral("0")});
    click(dialog, "butOK");
    // Only delay is retyped; retries still reads "0" for the second press.
    type(child<QLineEdit>(dialog, "txtDNSdelay"), QStringLiteral("50"));
    click(dialog, "butOK");
    type(child<QLineEdit>(dialog, "txtDNSretries"), QStringLiteral("3"));
    click(dialog, "butOK");

    QCOMPARE(app.messages.texts(), QStringList({kDelayRangeMessage, kRetriesRangeMessage}));
    const DnsSettings accepted{QStringLiteral("ns"), 50, 3};
    QCOMPARE(app.state.dns, accepted);
    QCOMPARE(onDisk(app), accepted);
    QTRY_VERIFY(dialog.isNull());
}

// Rows pair a typed nameserver with the full expected message.
void TestFrmOptions::nameserverChecked_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message"); // empty when the text is accepted

    const QString please = QString::fromLatin1(kNameserverMessage);
    // The expected message is kNameserverMessage, a carriage return, the quoted text, a colon and
    // the reason with a final period. For "200" the tail reads "\"200\": not an address or a host
    // name.".
    const auto refused = [&please](const QString& quoted, const char* why) {
        return QStringLiteral("%1\r\"%2\": %3.").arg(please, quoted, QString::fromLatin1(why));
    };
    const char* unusable = "not an address or a host name";
    const char* one = "give one nameserver: an address or a host name";
    const char* port = "the port must be a number from 1 to 65535";
    // 101 characters, which the message cuts to 63 letters plus an ellipsis.
    const QString tooLong = QString(100, u'n') + u'!';

    QTest::newRow("IPv4") << "192.0.2.1" << QString();
    QTest::newRow("IPv4 with a port") << "192.0.2.1:5353" << QString();
    QTest::newRow("IPv6") << "2001:db8::1" << QString();
    QTest::newRow("IPv6 with a port") << "[2001:db8::53]:53" << QString();
    QTest::newRow("host name") << "ns1.provider.net" << QString();
    QTest::newRow("host name with a port") << "ns1.provider.net:5353" << QString();
    QTest::newRow("one label") << "localhost" << QString();
    QTest::newRow("blanks around") << "  ns.example.org  " << QString();

    QTest::newRow("not a host name") << "no such host!" << refused("no such host!", one);
    QTest::newRow("punctuation") << "ns$.example" << refused("ns$.example", unusable);
    QTest::newRow("empty label") << "ns..example" << refused("ns..example", unusable);
    QTest::newRow("a list") << "192.0.2.1,192.0.2.2" << refused("192.0.2.1,192.0.2.2", one);
    QTest::newRow("port too large") << "ns.example:65536" << refused("ns.example:65536", port);
    QTest::newRow("port zero") << "192.0.2.1:0" << refused("192.0.2.1:0", port);
    QTest::newRow("bracket not closed") << "[2001:db8::1" << refused("[2001:db8::1", unusable);
    QTest::newRow("IPv4 in brackets") << "[192.0.2.1]:53" << refused("[192.0.2.1]:53", unusable);
    QTest::newRow("long text shortened")
        << tooLong << refused(QString(63, u'n') + QChar(0x2026), unusable);
    QTest::newRow("a number alone") << "200" << refused("200", unusable);
    QTest::newRow("a web address")
        << "http://192.0.2.1/"
        << refused("http://192.0.2.1/",
                   "a nameserver is an address or a host name, not a web address");
    QTest::newRow("the wizard's example")
        << "ns1.yourprovider.example"
        << refused("ns1.yourprovider.example",
                   "a name under .example never exists; type your provider's nameserver");
    // Empty: the system's resolver.
    QTest::newRow("empty") << "" << QString();
    QTest::newRow("blank") << "   " << QString();
}

// Both dialogs take only a text a run can use; a refusal keeps the dialog open on the box.
void TestFrmOptions::nameserverChecked() {
    // The loop repeats each row for both dialogs, each with a fresh TestApp.
    QFETCH(QString, typed);
    QFETCH(QString, message);

    for (const bool wizard : {false, true}) {
        const char* dialogName = wizard ? "frmOptionsFirst" : "frmOptions";
        TestApp app;
        storeAsMenuDoes(app);
        QPointer<QDialog> dialog;
        if (wizard)
            dialog = new frmOptionsFirst(app.state);
        else
            dialog = new frmOptions(app.state);
        dialog->show();
        // Delay "6.5" and retries "2" are valid, so only the nameserver decides; on acceptance the
        // delay is stored as 6.
        typeAll(dialog, {typed, QStringLiteral("6.5"), QStringLiteral("2")});
        click(dialog, "butOK");

        if (message.isEmpty()) {
            QVERIFY2(app.messages.messages.empty(), dialogName);
            const DnsSettings accepted{typed, 6, 2};
            QCOMPARE(app.state.dns, accepted);
            QCOMPARE(onDisk(app), accepted);
            QVERIFY(!dialog->isVisible());
        } else {
            QCOMPARE(app.messages.texts(), QStringList{message});
            QCOMPARE(app.messages.messages.front().title, "Nomispot");
            QVERIFY2(dialog->isVisible(), dialogName);
            auto* server = child<QLineEdit>(dialog, "txtDNSserver");
            // A refusal puts focus back on the server box and leaves its text untouched.
            QCOMPARE(dialog->focusWidget(), server);
            QCOMPARE(server->text(), typed);
            QCOMPARE(app.state.dns, kStored);
            QCOMPARE(onDisk(app), kStored);
        }
        // If frmOptions already deleted itself the QPointer is null, and deleting null does
        // nothing.
        delete dialog.data();
    }
}

// Cancel must drop the typed text and reload memory from the store.
void TestFrmOptions::cancelReloads() {
    TestApp app;
    storeAsMenuDoes(app);
    QPointer<frmOptions> dialog = new frmOptions(app.state);
    dialog->show();
    typeAll(dialog,
            {QStringLiteral("ns.other.example"), QStringLiteral("500"), QStringLiteral("9")});
    // Memory that drifted from the store comes back to it as well.
    app.state.dns.retries = 7;
    click(dialog, "butCancel");

    QCOMPARE(app.state.dns, kStored);
    QCOMPARE(onDisk(app), kStored);
    QVERIFY(app.messages.messages.empty());
    QTRY_VERIFY(dialog.isNull());
}

// Closing through the window frame must neither validate, save nor reload.
void TestFrmOptions::frameCloseChangesNothing() {
    TestApp app;
    storeAsMenuDoes(app);
    const DnsSettings memory{QStringLiteral("ns.memory.example"), 90, 6};
    app.state.dns = memory; // differs from the store: closing neither saves nor reloads
    QPointer<frmOptions> dialog = new frmOptions(app.state);
    dialog->show();
    typeAll(dialog, {QStringLiteral("x"), QStringLiteral("abc"), QStringLiteral("0")});
    // close() returning true means the close was not refused, even though every box holds an
    // unusable value.
    QVERIFY(dialog->close());

    QCOMPARE(app.state.dns, memory);
    QCOMPARE(onDisk(app), kStored);
    QVERIFY(app.messages.messages.empty());
    QTRY_VERIFY(dialog.isNull());
}

// The button column holds "up" or "down", the names of the UpDown's tool buttons, or "key up" or
// "key down" for an arrow key pressed in the box.
void TestFrmOptions::arrows_data() {
    QTest::addColumn<QByteArray>("arrows");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("button"); // "up", "down", or a key in the box
    QTest::addColumn<QString>("after");

    // clang-format off
    QTest::newRow("delay up")             << QByteArray("UpDown2") << "50"   << QByteArray("up")       << "51";
    QTest::newRow("delay down")           << QByteArray("UpDown2") << "50"   << QByteArray("down")     << "49";
    QTest::newRow("delay stops at 1000")  << QByteArray("UpDown2") << "1000" << QByteArray("up")       << "1000";
    QTest::newRow("delay stops at 5")     << QByteArray("UpDown2") << "5"    << QByteArray("down")     << "5";
    // From 2000 a step down gives 999, one below the maximum of 1000.
    QTest::newRow("delay out of range")   << QByteArray("UpDown2") << "2000" << QByteArray("down")     << "999";
    // 7.5 followed by one step up gives 9.
    QTest::newRow("delay a fraction")     << QByteArray("UpDown2") << "7.5"  << QByteArray("up")       << "9";
    QTest::newRow("retries up")           << QByteArray("UpDown1") << "3"    << QByteArray("up")       << "4";
    QTest::newRow("retries stops at 10")  << QByteArray("UpDown1") << "10"   << QByteArray("up")       << "10";
    QTest::newRow("retries stops at 1")   << QByteArray("UpDown1") << "1"    << QByteArray("down")     << "1";
    // From 0, below the minimum, a step down gives the minimum of 1.
    QTest::newRow("retries from 0")       << QByteArray("UpDown1") << "0"    << QByteArray("down")     << "1";
    // With no number in the box, a step up gives 5, one above kStored's retries of 4.
    QTest::newRow("no number: last one")  << QByteArray("UpDown1") << "x"    << QByteArray("up")       << "5";
    QTest::newRow("key up in the box")    << QByteArray("UpDown2") << "50"   << QByteArray("key up")   << "51";
    QTest::newRow("key down in the box")  << QByteArray("UpDown1") << "3"    << QByteArray("key down") << "2";
    // clang-format on
}

// Types into the box tied to the named UpDown, then clicks one of its buttons or sends an arrow
// key to the box.
void TestFrmOptions::arrows() {
    QFETCH(QByteArray, arrows);
    QFETCH(QString, typed);
    QFETCH(QByteArray, button);
    QFETCH(QString, after);

    TestApp app;
    storeAsMenuDoes(app);
    frmOptions dialog(app.state);
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    dialog.show();
    auto* upDown = child<UpDown>(&dialog, arrows.constData());
    type(upDown->buddy(), typed);
    if (button.startsWith("key"))
        QTest::keyClick(upDown->buddy(), button == "key up" ? Qt::Key_Up : Qt::Key_Down);
    else
        QTest::mouseClick(upDown->findChild<QToolButton*>(QString::fromLatin1(button)),
                          Qt::LeftButton);
    QCOMPARE(upDown->buddy()->text(), after);
    // Stepping only edits the box; memory is written only by OK.
    QCOMPARE(app.state.dns, kStored); // the arrows only change the box
}

// Numbers the store holds beyond what the boxes take are shown whole.
void TestFrmOptions::longStoredNumbersShowWhole() {
    TestApp app;
    app.state.dns = DnsSettings{QStringLiteral("ns"), -32768, 255};
    frmOptions dialog(app.state);
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    QCOMPARE(shown(&dialog).delay, "-32768");
    QCOMPARE(shown(&dialog).retries, "255");
}

// Checks the first-run dialog's texts, fonts, separator, Done button, lack of a Cancel button and
// layout.
void TestFrmOptions::wizardTexts() {
    TestApp app;
    frmOptionsFirst wizard(app.state);
    QCOMPARE(wizard.windowTitle(), "DNS Options");
    QVERIFY(wizard.isModal());

    auto* welcome = child<QLabel>(&wizard, "Label4");
    QCOMPARE(welcome->text(), "Welcome to Nomispot");
    QVERIFY(welcome->font().bold());
    QCOMPARE(welcome->font().pointSize(), 12);
    QCOMPARE(child<QLabel>(&wizard, "Label5")->text(),
             "Since this is the first time you run Nomispot you need to enter a few default "
             "values. This is very simple and only has to be done once. You can always change "
             "these values in the options menu.");
    const QString intro = child<QLabel>(&wizard, "Label1")->text();
    QVERIFY(intro.startsWith(
        "Please enter what nameserver that Nomispot should ask about domains. This will most "
        "often be the same nameserver you entered in your internet setup. Do not use a \"root "
        "nameserver\" - this will not work. "));
    // The introduction must mention the same placeholder nameserver that storeFirstRunValues
    // writes.
    QVERIFY(intro.contains(QString::fromLatin1(kPlaceholderNameserver)));
    QCOMPARE(child<QLabel>(&wizard, "Label7")->text(),
             "Now please indicate how long Nomispot should wait between requests to the "
             "nameserver. A value of 30 to 100 should work fine.");
    QCOMPARE(child<QLabel>(&wizard, "Label8")->text(),
             "Finally tell me how many times you would like to retry a each domain name if no "
             "satisfactory answer was given (or any) from the DNS. Recommended is 2-3.");
    QCOMPARE(child<QLabel>(&wizard, "Label6")->text(), "Nameserver:");
    for (const char* bold : {"Label6", "Label2", "Label3"})
        QVERIFY2(child<QLabel>(&wizard, bold)->font().bold(), bold);
    for (const char* plain : {"Label5", "Label1", "Label7", "Label8"})
        QVERIFY2(!child<QLabel>(&wizard, plain)->font().bold(), plain);
    auto* rule = child<QFrame>(&wizard, "Line1");
    QVERIFY(rule);
    QCOMPARE(rule->frameShape(), QFrame::HLine);
    // The ampersand marks O as the keyboard mnemonic for Done.
    QCOMPARE(child<QPushButton>(&wizard, "butOK")->text(), "D&one");
    QVERIFY(!child(&wizard, "butCancel"));

    // Each bold label has its box at its right; Done at the bottom right.
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    const auto at = [&](const char* name) {
        return child(&wizard, name)->mapTo(&wizard, QPoint());
    };
    QVERIFY(at("txtDNSserver").x() > at("Label6").x());
    // The server box sits beside its label, with the two tops less than 20 pixels apart.
    QVERIFY(std::abs(at("txtDNSserver").y() - at("Label6").y()) < 20);
    QVERIFY(at("txtDNSdelay").x() > at("Label2").x());
    QVERIFY(at("txtDNSretries").x() > at("Label3").x());
    QVERIFY(at("Label4").y() < at("Label5").y());
    QVERIFY(at("Label5").y() < at("Line1").y());
    QVERIFY(at("Line1").y() < at("Label1").y());
    QVERIFY(at("Label1").y() < at("Label6").y());
    QVERIFY(at("Label6").y() < at("Label7").y());
    QVERIFY(at("Label7").y() < at("Label2").y());
    QVERIFY(at("Label2").y() < at("Label8").y());
    QVERIFY(at("Label8").y() < at("Label3").y());
    QVERIFY(at("butOK").y() > at("Label3").y());
    // Done starts in the right half of the wizard.
    QVERIFY(at("butOK").x() > wizard.width() / 2);
}

namespace {
// The values start-up stores before the wizard opens.
void storeFirstRunValues(TestApp& app) {
    // Marks the first run as done and saves the placeholder with 50 and 3, both in memory and in
    // the store.
    markFirstRunDone(*app.store);
    app.state.dns = DnsSettings{QString::fromLatin1(kPlaceholderNameserver), 50, 3};
    SaveDnsSettings(*app.store, app.state.dns);
}
} // namespace

// The wizard shows the first-run values, then Done stores what was edited in their place.
void TestFrmOptions::doneOverwritesFirstRunValues() {
    TestApp app;
    storeFirstRunValues(app);
    frmOptionsFirst wizard(app.state);
    wizard.show();
    QCOMPARE(shown(&wizard).server, kPlaceholderNameserver);
    QCOMPARE(shown(&wizard).delay, "50");
    QCOMPARE(shown(&wizard).retries, "3");
    type(child<QLineEdit>(&wizard, "txtDNSserver"), QStringLiteral("ns1.provider.net"));
    // A click on the down button takes retries from 3 to 2, and the Up key in the delay box takes
    // 50 to 51.
    QTest::mouseClick(child<UpDown>(&wizard, "UpDown1")->findChild<QToolButton*>("down"),
                      Qt::LeftButton);
    QTest::keyClick(child<QLineEdit>(&wizard, "txtDNSdelay"), Qt::Key_Up);
    click(&wizard, "butOK");

    const DnsSettings accepted{QStringLiteral("ns1.provider.net"), 51, 2};
    QCOMPARE(app.state.dns, accepted);
    QCOMPARE(onDisk(app), accepted);
    QVERIFY(!wizard.isVisible());
    // Done ends the dialog with Accepted.
    QCOMPARE(wizard.result(), int(QDialog::Accepted));
}

// Whom to ask: stored with OK, shown at the next opening; the nameserver box rests meanwhile,
// and the first-run dialog, which has no such choice, keeps it.
void TestFrmOptions::askChoice() {
    TestApp app;
    storeAsMenuDoes(app);
    QPointer<frmOptions> dialog = new frmOptions(app.state);
    dialog->show();
    auto* nameserver = child<QRadioButton>(dialog, "optAskNameserver");
    auto* direct = child<QRadioButton>(dialog, "optAskDirect");
    QVERIFY(nameserver->isChecked() && !direct->isChecked());
    QVERIFY(child<QLineEdit>(dialog, "txtDNSserver")->isEnabled());
    // The click lands near the left edge, over the indicator, so it still counts when the button
    // is stretched wider than its label.
    QTest::mouseClick(direct, Qt::LeftButton, {}, QPoint(4, direct->height() / 2));
    QVERIFY(direct->isChecked());
    QVERIFY(!child<QLineEdit>(dialog, "txtDNSserver")->isEnabled());
    click(dialog, "butOK");
    QVERIFY(app.messages.messages.empty());
    QVERIFY(app.state.dns.direct);
    DnsSettings stored;
    // Reads the store held by app.state; the stored nameserver stays at kStored's because the
    // disabled box was not applied.
    LoadDnsSettings(*app.state.store, stored);
    QVERIFY(stored.direct);
    QCOMPARE(stored.nameserver, kStored.nameserver);
    QTRY_VERIFY(dialog.isNull());

    dialog = new frmOptions(app.state);
    dialog->show();
    QVERIFY(child<QRadioButton>(dialog, "optAskDirect")->isChecked());
    QVERIFY(!child<QLineEdit>(dialog, "txtDNSserver")->isEnabled());
    delete dialog;

    // The wizard has no direct choice and its OK must not reset the stored direct flag.
    frmOptionsFirst wizard(app.state);
    wizard.show();
    QVERIFY(!child<QRadioButton>(&wizard, "optAskDirect"));
    click(&wizard, "butOK");
    QVERIFY(app.state.dns.direct);
}

// A delay of 1001 brings only the delay message; the wizard stays open and nothing changes.
void TestFrmOptions::wizardRefusesAndStays() {
    TestApp app;
    storeFirstRunValues(app);
    const DnsSettings firstRun = app.state.dns;
    frmOptionsFirst wizard(app.state);
    wizard.show();
    typeAll(&wizard, {QStringLiteral("ns"), QStringLiteral("1001"), QStringLiteral("3")});
    click(&wizard, "butOK");
    QCOMPARE(app.messages.texts(), QStringList{kDelayRangeMessage});
    QVERIFY(wizard.isVisible());
    QCOMPARE(app.state.dns, firstRun);
    QCOMPARE(onDisk(app), firstRun);
}

// A frame close on the wizard keeps the first-run values in memory and on disk and shows no
// message.
void TestFrmOptions::wizardFrameCloseKeepsFirstRunValues() {
    TestApp app;
    storeFirstRunValues(app);
    const DnsSettings firstRun = app.state.dns;
    frmOptionsFirst wizard(app.state);
    wizard.show();
    typeAll(&wizard, {QStringLiteral("ns.typed"), QStringLiteral("70"), QStringLiteral("2")});
    QVERIFY(wizard.close());
    QCOMPARE(app.state.dns, firstRun);
    QCOMPARE(onDisk(app), firstRun);
    QVERIFY(app.messages.messages.empty());
}

// Creates the application object and runs every private slot; the moc include follows because the
// Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestFrmOptions)
#include "tst_frm_options.moc"
