/*
 * Words the questions asked before unsaved results are dropped, with the count in singular or
 * plural: 1 gives "1 domain", 7 gives "7 domains".
 */
#include "results_window.h"

namespace nomispot {

namespace {
QString domainCount(int domains) {
    return domains == 1 ? QStringLiteral("1 domain") : QStringLiteral("%1 domains").arg(domains);
}
} // namespace

QString quitQuestion(int domains) {
    return QStringLiteral("Quit and discard the results of %1?").arg(domainCount(domains));
}

QString checkAgainQuestion(int domains) {
    return QStringLiteral("Discard the results of %1 and check again?").arg(domainCount(domains));
}

QString closeQuestion(int domains) {
    return QStringLiteral("Close and discard the results of %1?").arg(domainCount(domains));
}

} // namespace nomispot
