#pragma once

#include "record_types.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

namespace nomispot {

inline constexpr std::uint16_t kQueryType = kTypeNs;
inline constexpr std::uint16_t kQueryClass = 1; // IN
// The UDP payload size announced with EDNS(0): what fits a path without fragments (DNS Flag Day
// 2020).
inline constexpr std::uint16_t kEdnsUdpSize = 1232;

inline constexpr int kHeaderSize = 12;
inline constexpr int kMaxLabelLength = 63;
inline constexpr int kMaxNameLength = 253;

// Response codes that carry a verdict; every other code says nothing about the name.
inline constexpr std::uint8_t kRcodeNoError = 0;
inline constexpr std::uint8_t kRcodeNameError = 3;
inline constexpr std::uint8_t kRcodeServerFailure = 2;
inline constexpr std::uint8_t kRcodeNotImplemented = 4;
inline constexpr std::uint8_t kRcodeRefused = 5;

// The name without the root's final dot.
QStringView withoutRoot(const QString& name);

// True for an ASCII name of labels of 1 to 63 octets, at most 253 octets in all; one final dot
// (the root) is allowed.
bool isValidDomainName(const QString& name);

// QNAME bytes of a valid name; nullopt for any other.
std::optional<QByteArray> EncodeName(const QString& name);

// How a question is put: to a resolver, with recursion desired; or to an authoritative server,
// without recursion and with EDNS(0) announcing kEdnsUdpSize.
enum class QueryStyle { Recursive, Authoritative };

// One-question query; nullopt when the name is not valid.
std::optional<QByteArray> BuildQuery(const QString& name, std::uint16_t id,
                                     QueryStyle style = QueryStyle::Recursive,
                                     std::uint16_t type = kQueryType);

// A name in wire form (lower case, as ParseReply gives them) as dotted text without the root's
// dot; "" for the root.
QString nameText(const QByteArray& wire);
// True when wire name child is parent or below it; every name is below the root.
bool isAtOrBelow(const QByteArray& child, const QByteArray& parent);

struct Reply {
    std::uint16_t id = 0;
    std::uint8_t rcode = 0;  // the low 4 bits of byte 3
    bool truncated = false;  // TC: the answer did not fit, what came is incomplete
    QByteArray questionName; // QNAME of the one question; empty when there is none
    std::uint16_t questionType = 0;
    std::uint16_t questionClass = 0;
    bool hasQuestion = false; // exactly one question, read whole
    // The answer section holds a CNAME owned by the question's name: the name exists as an
    // alias, whatever its target (NXDOMAIN for a target that does not exist).
    bool alias = false;
    bool authoritative = false; // AA: the server holds the zone of the name
    // The owner of the NS records of the authority section, when there are any and no answer:
    // a referral to that zone (wire form, lower case); empty otherwise.
    QByteArray referral;

    // True when the reply echoes the question asked about name: one question, that name
    // (ASCII case ignored), the type and class sent.
    bool isAbout(const QString& name, std::uint16_t type = kQueryType) const;
};

// Records looked at in a section; a real answer to one question has a few, a referral a dozen.
inline constexpr int kMostRecords = 64;

// The name at pos of a message (compression pointers followed), its labels in lower case in wire
// form; pos moves past it. nullopt for a name that cannot be read.
std::optional<QByteArray> readName(const QByteArray& message, qsizetype& pos);

// A response's identifier, code, question and whether it names an alias. nullopt for what is no
// response to read: fewer than 4 bytes, the QR bit clear, or a question that cannot be read.
std::optional<Reply> ParseReply(const QByteArray& datagram);

} // namespace nomispot
