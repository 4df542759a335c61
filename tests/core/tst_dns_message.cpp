/*
 * Tests the DNS wire-format code: building recursive and authoritative queries, encoding names
 * within their length limits, reading a reply's header, question and alias answer, splitting a
 * referral into its sections, and testing whether one wire name lies at or below another. Every
 * datagram is built byte by byte with the bytes helper, so each field sits at a known offset that
 * rows can patch to make a variant. The data-driven tests pair a _data function, whose rows hold
 * the input and expected outcome, with a function that fetches and checks them.
 */
#include "direct/reply_sections.h"
#include "engine/dns_message.h"

#include <QTest>

using namespace nomispot;

namespace {
// Each int becomes one octet through the char cast, so values such as 0xC0 or 192 go in as a
// single byte; the list gives the bytes in wire order.
QByteArray bytes(std::initializer_list<int> list) {
    QByteArray b;
    for (int v : list)
        b.append(static_cast<char>(v));
    return b;
}
} // namespace

class TestDnsMessage : public QObject {
    Q_OBJECT
private slots:
    void query();
    void identifiers_data();
    void identifiers();
    void encodeName_data();
    void encodeName();
    void reply_data();
    void reply();
    void authoritativeQuery();
    void referral();
    void atOrBelow_data();
    void atOrBelow();
};

// Expects the default BuildQuery style: the RD bit set, QTYPE NS and QCLASS IN, with the name
// written as length-prefixed labels (1 'a', 2 'b' 'c') ending in the zero root label. The second
// check gives a 64-character label, one past the limit, so no query comes back.
void TestDnsMessage::query() {
    const QByteArray expected = bytes({
        0x00, 0x01,                        // ID 1
        0x01, 0x00,                        // RD; RCODE 0
        0x00, 0x01,                        // QDCOUNT
        0x00, 0x00, 0x00, 0x00,            // ANCOUNT, NSCOUNT
        0x00, 0x00,                        // ARCOUNT
        0x01, 'a',  0x02, 'b',  'c', 0x00, // QNAME a.bc
        0x00, 0x02,                        // QTYPE NS
        0x00, 0x01,                        // QCLASS IN
    });
    QCOMPARE(BuildQuery(QStringLiteral("a.bc"), 1).value(), expected);
    // A name that is not a valid domain name is never sent.
    QVERIFY(!BuildQuery(QString(64, u'x') + QStringLiteral(".com"), 1));
}

void TestDnsMessage::identifiers_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QByteArray>("head");
    // The ID is written big-endian: 300 is 0x012C, giving 0x01 then 0x2C; 65535 fills both bytes.
    QTest::newRow("300") << 300 << bytes({0x01, 0x2C});
    QTest::newRow("2048") << 2048 << bytes({0x08, 0x00});
    QTest::newRow("255") << 255 << bytes({0x00, 0xFF});
    QTest::newRow("65535") << 65535 << bytes({0xFF, 0xFF});
}

void TestDnsMessage::identifiers() {
    QFETCH(int, id);
    QFETCH(QByteArray, head);
    // Only the first two bytes, the ID, are compared; the single label "x" keeps the rest of the
    // query short.
    QCOMPARE(BuildQuery(QStringLiteral("x"), std::uint16_t(id))->left(2), head);
}

void TestDnsMessage::encodeName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("encoded"); // empty: not a valid domain name

    const QString label63(63, u'x');
    // A length byte of 63 followed by the label itself, the longest label the encoding accepts.
    QByteArray wire63 = char(63) + QByteArray(63, 'x');
    // 253 octets: three labels of 63 and one of 61, with their dots.
    const QString longest = QStringList(3, label63).join(u'.') + u'.' + QString(61, u'y');
    QTest::newRow("three labels") << "a.b.c" << bytes({1, 'a', 1, 'b', 1, 'c', 0});
    QTest::newRow("case kept") << "Foo" << bytes({3, 'F', 'o', 'o', 0});
    QTest::newRow("root dot") << "a.bc." << bytes({1, 'a', 2, 'b', 'c', 0});
    QTest::newRow("label of 63") << label63 + ".c" << wire63 + bytes({1, 'c', 0});
    QTest::newRow("name of 253") << longest
                                 << wire63.repeated(3) + char(61) + QByteArray(61, 'y') + '\0';
    QTest::newRow("label of 64") << QString(64, u'x') + ".c" << QByteArray();
    QTest::newRow("name of 254") << longest + "z" << QByteArray();
    QTest::newRow("label of 255") << QString(255, u'x') << QByteArray();
    QTest::newRow("empty label") << "a..bc" << QByteArray();
    QTest::newRow("leading dot") << ".com" << QByteArray();
    QTest::newRow("empty name") << "" << QByteArray();
    QTest::newRow("root alone") << "." << QByteArray();
    QTest::newRow("not ascii") << QString::fromUtf8("caf\u00e9.com") << QByteArray();
}

void TestDnsMessage::encodeName() {
    QFETCH(QString, name);
    QFETCH(QByteArray, encoded);
    // Validity and encoding must agree: a row whose expected encoding is empty is rejected by
    // both.
    QCOMPARE(isValidDomainName(name), !encoded.isEmpty());
    QCOMPARE(EncodeName(name).value_or(QByteArray()), encoded);
}

void TestDnsMessage::reply_data() {
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<int>("id"); // -1: no reply to read
    QTest::addColumn<int>("rcode");
    QTest::addColumn<QString>("about"); // the name the reply echoes; empty: it echoes none
    QTest::addColumn<bool>("alias");

    // ID 7; flag byte 0x81 sets QR and RD, 0x83 sets RA with RCODE 3 (NXDOMAIN); QDCOUNT 1 and
    // every other count zero.
    const QByteArray header = bytes({0, 7, 0x81, 0x83, 0, 1, 0, 0, 0, 0, 0, 0});
    // The name is spelled foo.CoM to test case folding; type 2 (NS), class 1 (IN). It starts at
    // offset 12, where a compression pointer 0xC0 12 will point.
    const QByteArray question = bytes({3, 'f', 'o', 'o', 3, 'C', 'o', 'M', 0, 0, 2, 0, 1});
    // An answer record: the question's name by pointer, CNAME, IN, a TTL, target "x.net".
    const QByteArray cname =
        bytes({0xC0, 12, 0, 5, 0, 1, 0, 0, 0, 60, 0, 7, 1, 'x', 3, 'n', 'e', 't', 0});
    QByteArray withAnswer = header + question + cname;
    // The low byte of ANCOUNT sits at offset 7.
    withAnswer[7] = 1; // ANCOUNT
    QTest::newRow("nxdomain, 4 bytes") << bytes({0, 7, 0x81, 0x83}) << 7 << 3 << "" << false;
    // 0x85 is QR, AA and RD together; RCODE 0.
    QTest::newRow("noerror, aa") << bytes({0, 7, 0x85, 0x80}) << 7 << 0 << "" << false;
    // 0x93 sets a bit above the low four, yet RCODE still reads as 3.
    QTest::newRow("rcode is 4 bits") << bytes({0, 7, 0x81, 0x93}) << 7 << 3 << "" << false;
    QTest::newRow("refused") << bytes({0, 7, 0x81, 0x85}) << 7 << 5 << "" << false;
    QTest::newRow("id 300") << bytes({0x01, 0x2C, 0x81, 0x83}) << 300 << 3 << "" << false;
    QTest::newRow("id 32768") << bytes({0x80, 0x00, 0x81, 0x83}) << 32768 << 3 << "" << false;
    // The echoed question is matched without regard to case, and a trailing root dot is ignored.
    QTest::newRow("question, case ignored") << header + question << 7 << 3 << "FOO.com" << false;
    QTest::newRow("question, root dot") << header + question << 7 << 3 << "foo.com." << false;
    QTest::newRow("no question") << bytes({0, 7, 0x81, 0x83, 0, 0, 0, 0, 0, 0, 0, 0}) << 7 << 3
                                 << "" << false;
    // The last four bytes are QTYPE then QCLASS, so size minus 3 is the low byte of the type; a
    // question of another type, another class or two questions echoes no name.
    QByteArray otherType = header + question;
    otherType[otherType.size() - 3] = 1; // type A
    QTest::newRow("another type") << otherType << 7 << 3 << "" << false;
    QByteArray otherClass = header + question;
    otherClass[otherClass.size() - 1] = 3; // class CH
    QTest::newRow("another class") << otherClass << 7 << 3 << "" << false;
    QByteArray twoQuestions = header + question + question;
    // The low byte of QDCOUNT sits at offset 5.
    twoQuestions[5] = 2;
    QTest::newRow("two questions") << twoQuestions << 7 << 3 << "" << false;
    QTest::newRow("alias of the name asked") << withAnswer << 7 << 3 << "foo.com" << true;
    QByteArray otherOwner = withAnswer;
    // Offset 16 is 12 plus the four bytes of the "foo" label, so the CNAME now belongs to "com"
    // and is no alias of the name asked.
    otherOwner[header.size() + question.size() + 1] = 16; // points at "com"
    QTest::newRow("alias of another name") << otherOwner << 7 << 3 << "foo.com" << false;
    // Dropping four bytes cuts the CNAME target short: the reply still reads and still echoes
    // foo.com, but the alias is not kept.
    QTest::newRow("answer cut short") << withAnswer.chopped(4) << 7 << 3 << "foo.com" << false;
    // Flag byte 0x01 leaves QR clear, a query rather than a reply, so nothing is read.
    QTest::newRow("qr clear") << bytes({0, 9, 0x01, 0x83, 0, 1, 0, 0, 0, 0, 0, 0, 1, 'a', 0}) << -1
                              << 0 << "" << false;
    QTest::newRow("3 bytes") << bytes({0, 7, 0x81}) << -1 << 0 << "" << false;
    QTest::newRow("question cut short") << header + question.left(5) << -1 << 0 << "" << false;
    QTest::newRow("question without its type")
        << header + question.left(9) << -1 << 0 << "" << false;
    QTest::newRow("question missing") << header << -1 << 0 << "" << false;
    // A question whose name is given only by a compression pointer is refused.
    QTest::newRow("question by pointer")
        << header + bytes({0xC0, 12, 0, 2, 0, 1}) << -1 << 0 << "" << false;
}

void TestDnsMessage::reply() {
    QFETCH(QByteArray, datagram);
    QFETCH(int, id);
    QFETCH(int, rcode);
    QFETCH(QString, about);
    QFETCH(bool, alias);
    const auto r = ParseReply(datagram);
    // A reply is read exactly when the row gives a non-negative ID.
    QCOMPARE(r.has_value(), id >= 0);
    if (!r)
        return;
    QCOMPARE(int(r->id), id);
    QCOMPARE(int(r->rcode), rcode);
    QCOMPARE(r->alias, alias);
    QCOMPARE(r->isAbout(QStringLiteral("foo.com")), !about.isEmpty());
    if (!about.isEmpty())
        QVERIFY(r->isAbout(about));
    // Another name, a name that only starts or ends the same, a shorter one.
    for (const char* other : {"foo.org", "foo.com.au", "oo.com", "foo", "xfoo.com", "foo.co"})
        QVERIFY2(!r->isAbout(QString::fromLatin1(other)), other);
}

// A question to an authoritative server: no recursion, EDNS(0) with its UDP size.
void TestDnsMessage::authoritativeQuery() {
    // Flags zero means no RD; the OPT record has the root name, type 0x0029 (41), its class field
    // carrying the UDP size 0x04D0 = 1232, a zero TTL for extended RCODE and flags, and RDLENGTH
    // 0.
    const QByteArray expected = bytes({
        0x00, 0x01, 0x00, 0x00,             // ID 1, no RD
        0x00, 0x01, 0x00, 0x00, 0x00, 0x00, // QDCOUNT 1
        0x00, 0x01,                         // ARCOUNT 1: OPT
        0x01, 'a',  0x02, 'b',  'c',  0x00, // a.bc
        0x00, 0x01, 0x00, 0x01,             // A, IN
        0x00, 0x00, 0x29,                   // OPT at the root
        0x04, 0xD0,                         // UDP size 1232
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // no flags, no data
    });
    QCOMPARE(BuildQuery(QStringLiteral("a.bc"), 1, QueryStyle::Authoritative, kTypeA).value(),
             expected);
}

// A TLD server's referral for foo.com: no answer, its NS records in the authority section, an
// address for the one named under it (names compressed as servers send them).
void TestDnsMessage::referral() {
    // Flags 0x80 0x00: QR only, no AA, RCODE 0; QDCOUNT 1, ANCOUNT 0, NSCOUNT 2, ARCOUNT 1.
    QByteArray message = bytes({0, 7, 0x80, 0x00, 0, 1, 0, 0, 0, 2, 0, 1});
    message += bytes({3, 'F', 'o', 'o', 3, 'c', 'o', 'm', 0, 0, 2, 0, 1});
    // Owner by pointer to offset 12, type NS, TTL 0x0E10 = 3600, RDLENGTH 6: "ns1" then a pointer
    // back to foo.com, so the target reads ns1.foo.com.
    message += bytes({0xC0, 12, 0, 2, 0, 1, 0, 0, 0x0E, 0x10, 0, 6, 3, 'n', 's', '1', 0xC0, 12});
    message += bytes({0xC0, 12,  0,   2, 0,   1,   0,   0,   0,   60,  0,   12,
                      2,    'n', 's', 7, 'e', 'x', 'a', 'm', 'p', 'l', 'e', 0});
    // Offset 37 is 25 (header plus question) plus the 12-byte fixed part of the first NS record,
    // the start of its "ns1" target, so this A record belongs to ns1.foo.com.
    message += bytes({0xC0, 37, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4, 192, 0, 2, 1});
    const QByteArray fooCom = bytes({3, 'f', 'o', 'o', 3, 'c', 'o', 'm', 0});

    const auto reply = ParseReply(message);
    QVERIFY(reply);
    QVERIFY(!reply->authoritative);
    // The message spells the name "Foo", yet the referral equals the lowercase wire form.
    QCOMPARE(reply->referral, fooCom);
    QCOMPARE(nameText(reply->referral), QStringLiteral("foo.com"));
    const Sections sections = ReadSections(message);
    QCOMPARE(sections.answer.size(), 0u);
    QCOMPARE(sections.authority.size(), 2u);
    QCOMPARE(sections.authority[0].ttl, 3600u);
    QCOMPARE(nameText(sections.authority[0].target), QStringLiteral("ns1.foo.com"));
    QCOMPARE(nameText(sections.authority[1].target), QStringLiteral("ns.example"));
    QCOMPARE(sections.additional.size(), 1u);
    QCOMPARE(nameText(sections.additional[0].owner), QStringLiteral("ns1.foo.com"));
    QCOMPARE(sections.additional[0].address, QHostAddress(QStringLiteral("192.0.2.1")));

    // With authority, or with an answer, it is no referral; cut short, what came whole is kept.
    QByteArray authoritative = message;
    // 0x84 adds the AA bit to QR.
    authoritative[2] = char(0x84);
    QVERIFY(ParseReply(authoritative)->authoritative);
    QByteArray answered = message;
    // ANCOUNT 1 with no answer record present is enough to stop it being a referral.
    answered[7] = 1;
    QVERIFY(ParseReply(answered)->referral.isEmpty());
    // The whole message is 83 bytes; chopping 20 leaves 63, ending inside the second NS record
    // (bytes 43 to 67), so only the first survives, while 30 bytes end inside the first.
    QCOMPARE(ReadSections(message.chopped(20)).authority.size(), 1u);
    QVERIFY(ReadSections(message.left(30)).authority.empty());
}

void TestDnsMessage::atOrBelow_data() {
    QTest::addColumn<QString>("child");
    QTest::addColumn<QString>("parent"); // "" for the root
    QTest::addColumn<bool>("below");
    QTest::newRow("itself") << "co.uk"
                            << "co.uk" << true;
    QTest::newRow("below") << "a.co.uk"
                           << "co.uk" << true;
    QTest::newRow("the root") << "a.co.uk"
                              << "" << true;
    QTest::newRow("above") << "uk"
                           << "co.uk" << false;
    QTest::newRow("same tail, not a label") << "xco.uk"
                                            << "co.uk" << false;
    // The bytes of the tail match, but inside one label whose text holds a length byte.
    QTest::newRow("a tail inside a label") << "x\u0001b"
                                           << "b" << false;
}

void TestDnsMessage::atOrBelow() {
    QFETCH(QString, child);
    QFETCH(QString, parent);
    QFETCH(bool, below);
    // An empty name stands for the root, one zero byte; a name that cannot be encoded becomes "?",
    // which matches nothing.
    const auto wire = [](const QString& name) {
        return name.isEmpty() ? QByteArray(1, '\0') : EncodeName(name).value_or("?");
    };
    QCOMPARE(isAtOrBelow(wire(child), wire(parent)), below);
}

QTEST_GUILESS_MAIN(TestDnsMessage)
#include "tst_dns_message.moc"
