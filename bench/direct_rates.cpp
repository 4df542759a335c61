// Asks each TLD's own nameservers about N names under each TLD given, in one run, and prints
// the rate each server address settled at (its interval at the end) and the verdicts' counts:
// for a tree whose servers limit their answer rate (bench/direct_bench.sh, part rrl).
//
// Usage: bench_direct_rates ROOT_HINTS TLD,TLD,... N DELAY_MS
#include "direct/direct_queries.h"

#include <QCoreApplication>
#include <QTextStream>
#include <algorithm>
#include <cstdio>

using namespace nomispot;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: bench_direct_rates ROOT_HINTS TLD,TLD,... N DELAY_MS\n");
        return 1;
    }
    const QStringList tlds = args[2].split(u',');
    const int names = args[3].toInt();
    const int delay = args[4].toInt();
    CheckTable table;
    table.reset(static_cast<int>(tlds.size()), names);
    table.forEach([&](int c, int r, CheckItem& item) {
        item.tld = tlds[c - 1];
        item.domain = QStringLiteral("name%1.%2").arg(r, 7, 10, QChar(u'0')).arg(item.tld);
    });
    DirectQueries direct;
    QObject::connect(&direct, &DirectQueries::finished, &app, &QCoreApplication::quit);
    QObject::connect(&direct, &DirectQueries::networkFailed, &app, [&](const QString& message) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
        app.exit(2);
    });
    DirectOptions options;
    options.delayMs = delay;
    options.rootHints = args[1];
    direct.start(table, options, table.candidateCount());
    if (const int status = app.exec(); status != 0)
        return status;

    QTextStream out(stdout);
    const AuthoritativeClient& client = direct.client();
    std::vector<double> rates;
    for (int s = 0; s < client.serverCount(); ++s) {
        const double rate = 1e6 / static_cast<double>(std::max<qint64>(client.intervalUs(s), 1));
        out << "server " << client.address(s).toString() << ": settled at " << qRound(rate)
            << " questions/s\n";
        rates.push_back(rate);
    }
    std::sort(rates.begin(), rates.end());
    int wrong = 0;
    table.forEach([&](int, int r, const CheckItem& item) {
        const bool taken = r % 3 == 0;
        if ((item.state == CheckState::Available && taken) ||
            (item.state == CheckState::Unavailable && !taken))
            ++wrong;
    });
    out << "rates: " << client.serverCount() << " servers settled at " << qRound(rates.front())
        << " to " << qRound(rates.back()) << " questions/s (median "
        << qRound(rates[rates.size() / 2]) << "); " << table.count(CheckState::Available)
        << " free, " << table.count(CheckState::Unavailable) << " taken, "
        << table.count(CheckState::NotChecked) << " not checked, " << wrong << " wrong; "
        << client.sent() << " questions sent\n";
    return 0;
}
