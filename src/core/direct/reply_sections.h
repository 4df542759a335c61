#pragma once

#include "engine/dns_message.h"

#include <QByteArray>
#include <QHostAddress>
#include <cstdint>
#include <vector>

namespace nomispot {

// One resource record of a reply, with what an iterative look-up needs of its data.
struct Record {
    QByteArray owner; // wire form, lower case
    std::uint16_t type = 0;
    std::uint32_t ttl = 0;
    QByteArray target;    // NS and CNAME: the name it points to, wire form
    QHostAddress address; // A and AAAA
};

struct Sections {
    std::vector<Record> answer;
    std::vector<Record> authority;
    std::vector<Record> additional;
};

// The records of a reply's three sections, class IN only; what cannot be read ends the reading
// (the records read so far are kept).
Sections ReadSections(const QByteArray& datagram);

} // namespace nomispot
