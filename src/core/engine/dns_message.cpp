/*
 * Turns names into DNS wire form, builds one-question queries, and reads replies into a Reply.
 * Names taken from a reply come out of readName in lower-case wire form, so ParseReply,
 * isAtOrBelow and nameText can compare or print them byte for byte, while isAbout matches the
 * echoed question against the dotted text the caller asked about. ParseReply reads only what a
 * verdict needs: header flags, the one question, whether an answer is a CNAME of that name, and
 * the owner of a referral's NS records.
 */
#include "engine/dns_message.h"

#include <QList>
#include <algorithm>

namespace nomispot {

namespace {

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

QStringView withoutRoot(const QString& name) {
    return name.endsWith(u'.') ? QStringView(name).chopped(1) : QStringView(name);
}

bool isValidDomainName(const QString& name) {
    // The length limits apply to the text without its final dot: "a." is checked as "a", while "."
    // leaves nothing and fails.
    const QStringView text = withoutRoot(name);
    if (text.isEmpty() || text.size() > kMaxNameLength)
        return false;
    qsizetype label = 0;
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
        if (c == u'.') {
            // A dot with no label before it fails, so "a..b" and ".a" are rejected; the last check
            // rejects a name ending in a dot left after withoutRoot.
            if (label == 0)
                return false;
            label = 0;
        } else if (++label > kMaxLabelLength) {
            return false;
        }
    }
    return label > 0;
}

std::optional<QByteArray> EncodeName(const QString& name) {
    if (!isValidDomainName(name))
        return std::nullopt;
    const QByteArray text = withoutRoot(name).toLatin1();
    QByteArray out;
    out.reserve(text.size() + 2);
    for (const QByteArray& label : text.split('.')) {
        out.append(static_cast<char>(label.size()));
        out.append(label);
    }
    out.append('\0');
    return out;
}

std::optional<QByteArray> BuildQuery(const QString& name, std::uint16_t id, QueryStyle style,
                                     std::uint16_t type) {
    const auto qname = EncodeName(name);
    if (!qname)
        return std::nullopt;
    const bool recursive = style == QueryStyle::Recursive;
    QByteArray q;
    q.reserve(32 + qname->size());
    // The identifier is stored big-endian in bytes 0 and 1.
    q.append(static_cast<char>(id >> 8));
    q.append(static_cast<char>(id & 0xFF));
    q.append(recursive ? '\x01' : '\x00'); // RD
    q.append('\x00');
    q.append("\x00\x01\x00\x00\x00\x00\x00", 7); // QDCOUNT 1, no answer or authority
    q.append(recursive ? '\x00' : '\x01');       // ARCOUNT: the OPT record
    q.append(*qname);
    q.append(static_cast<char>(type >> 8));
    q.append(static_cast<char>(type & 0xFF));
    q.append(static_cast<char>(kQueryClass >> 8));
    q.append(static_cast<char>(kQueryClass & 0xFF));
    if (!recursive) {
        // OPT (RFC 6891): the root as owner, type 41, the UDP size as class, no flags or data.
        q.append("\x00\x00\x29", 3);
        q.append(static_cast<char>(kEdnsUdpSize >> 8));
        q.append(static_cast<char>(kEdnsUdpSize & 0xFF));
        // The four bytes of TTL (extended code, version and flags) and the two of RDLENGTH, all
        // zero; 12 header bytes, 4 of type and class and 11 of OPT stay within the 32 reserved.
        q.append("\x00\x00\x00\x00\x00\x00", 6);
    }
    return q;
}

QString nameText(const QByteArray& wire) {
    QString text;
    for (qsizetype i = 0; i < wire.size();) {
        const int length = static_cast<std::uint8_t>(wire[i]);
        // A zero octet is the root and ends the name; a label running past the end also stops the
        // reading with the text so far: 3com0 gives "com".
        if (length == 0 || i + 1 + length > wire.size())
            break;
        if (!text.isEmpty())
            text += u'.';
        text += QString::fromLatin1(wire.constData() + i + 1, length);
        i += 1 + length;
    }
    return text;
}

bool isAtOrBelow(const QByteArray& child, const QByteArray& parent) {
    if (parent.size() > child.size() || !child.endsWith(parent))
        return false;
    // The tail must start at a label of child, not inside one.
    for (qsizetype i = 0; i < child.size();) {
        if (i == child.size() - parent.size())
            return true;
        i += 1 + static_cast<std::uint8_t>(child[i]);
        if (i > child.size() - parent.size())
            return false;
    }
    return false;
}

bool Reply::isAbout(const QString& name, std::uint16_t type) const {
    if (!hasQuestion || questionType != type || questionClass != kQueryClass)
        return false;
    // Walks the wire labels and the dotted text side by side; ParseReply left a final 0.
    const QStringView text = withoutRoot(name);
    qsizetype t = 0;
    qsizetype q = 0;
    for (bool first = true;; first = false) {
        const int length = static_cast<std::uint8_t>(questionName[q++]);
        if (length == 0)
            return t == text.size();
        if (!first && (t >= text.size() || text[t++] != u'.'))
            return false;
        if (t + length > text.size())
            return false;
        for (int i = 0; i < length; ++i) {
            const char16_t c = text[t++].unicode();
            const char wire = questionName[q++];
            // A wire dot inside a label could never match the text, where dots split labels;
            // letters compare without ASCII case, so "Example.COM" matches 7example3com0.
            if (c >= 0x80 || wire == '.' || lowerAscii(wire) != lowerAscii(static_cast<char>(c)))
                return false;
        }
    }
}

namespace {

// Compression pointers followed in one name.
constexpr int kMostPointers = 16;

} // namespace

std::optional<QByteArray> readName(const QByteArray& message, qsizetype& pos) {
    QByteArray name;
    qsizetype at = pos;
    bool jumped = false;
    for (int pointers = 0;;) {
        if (at >= message.size())
            return std::nullopt;
        const int length = static_cast<std::uint8_t>(message[at]);
        if ((length & 0xC0) == 0xC0) {
            // Counting pointers stops a loop, such as a pointer aimed at itself.
            if (at + 1 >= message.size() || ++pointers > kMostPointers)
                return std::nullopt;
            // Only the first pointer moves pos, to the two bytes past it; the labels reached by
            // jumping lie elsewhere in the message.
            if (!jumped)
                pos = at + 2;
            jumped = true;
            at = (length & 0x3F) << 8 | static_cast<std::uint8_t>(message[at + 1]);
            continue;
        }
        // Length octets 64 to 191 fail here, as does a name longer than 255 wire octets.
        if (length > kMaxLabelLength || at + 1 + length > message.size() ||
            name.size() + 1 + length > 255)
            return std::nullopt;
        name.append(static_cast<char>(length));
        for (int i = 0; i < length; ++i)
            name.append(lowerAscii(message[at + 1 + i]));
        at += 1 + length;
        if (length == 0)
            break;
    }
    if (!jumped)
        pos = at;
    return name;
}

std::optional<Reply> ParseReply(const QByteArray& datagram) {
    if (datagram.size() < 4)
        return std::nullopt;
    const auto byte = [&](qsizetype i) { return static_cast<std::uint8_t>(datagram.at(i)); };
    const auto word = [&](qsizetype i) {
        return static_cast<std::uint16_t>(byte(i) << 8 | byte(i + 1));
    };
    // Byte 2 holds QR (0x80), AA (0x04) and TC (0x02); the low four bits of byte 3 are the
    // response code.
    if ((byte(2) & 0x80) == 0)
        return std::nullopt; // a query, not a response
    Reply reply;
    reply.id = word(0);
    reply.rcode = byte(3) & 0x0F;
    reply.truncated = (byte(2) & 0x02) != 0;
    // Under 12 bytes, or with no question, only the identifier, code and TC are known, and
    // hasQuestion stays false.
    if (datagram.size() < kHeaderSize || word(4) == 0)
        return reply;

    // The first question's name: plain labels up to the root; a pointer has nothing to point to.
    qsizetype i = kHeaderSize;
    while (true) {
        if (i >= datagram.size())
            return std::nullopt;
        const int length = byte(i);
        // A compression pointer's length octet is 0xC0 or more, over 63, so a pointer in the
        // question fails here.
        if (length > kMaxLabelLength || i + 1 + length > datagram.size())
            return std::nullopt;
        i += 1 + length;
        if (length == 0)
            break;
    }
    if (i + 4 > datagram.size())
        return std::nullopt;
    // questionName keeps its final zero octet, which isAbout relies on to stop.
    reply.questionName = datagram.mid(kHeaderSize, i - kHeaderSize);
    reply.questionType = word(i);
    reply.questionClass = word(i + 2);
    i += 4;
    // More than one question is no echo of the one asked.
    reply.hasQuestion = word(4) == 1;
    if (!reply.hasQuestion)
        return reply;

    reply.authoritative = (byte(2) & 0x04) != 0;
    // An answer record of type CNAME owned by the name asked: the name exists as an alias.
    QByteArray asked = reply.questionName;
    for (char& c : asked)
        c = lowerAscii(c);
    // At most kMostRecords records are read, whatever count the header claims.
    const int answers = std::min<int>(word(6), kMostRecords);
    for (int a = 0; a < answers; ++a) {
        const std::optional<QByteArray> owner = readName(datagram, i);
        if (!owner || i + 10 > datagram.size())
            return reply;
        const std::uint16_t type = word(i);
        // Type, class, TTL and RDLENGTH fill ten bytes after the owner; the RDLENGTH at offset 8
        // skips the data.
        i += 10 + word(i + 8);
        if (i > datagram.size())
            return reply;
        reply.alias = reply.alias || (type == kTypeCname && *owner == asked);
    }
    // No answer, NS records in the authority section: a referral to their zone.
    if (word(6) != 0)
        return reply;
    const int authority = std::min<int>(word(8), kMostRecords);
    for (int a = 0; a < authority; ++a) {
        const std::optional<QByteArray> owner = readName(datagram, i);
        if (!owner || i + 10 > datagram.size())
            break;
        const std::uint16_t type = word(i);
        i += 10 + word(i + 8);
        if (i > datagram.size())
            break;
        if (type == kTypeNs) {
            // The first NS owner is taken as the referral's zone; later records are not read.
            reply.referral = *owner;
            break;
        }
    }
    return reply;
}

} // namespace nomispot
