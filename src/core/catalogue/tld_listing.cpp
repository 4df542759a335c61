/*
 * Puts a TLD catalogue into display order and narrows it by what the user types. listingOrder
 * sorts catalogue indices once, and filterListing keeps only the entries of that order whose TLD
 * holds the filter, so a filtered list keeps the same order.
 */
#include "catalogue/tld_listing.h"

#include <algorithm>

namespace nomispot {

bool isCountryCode(const QString& tld) {
    return tld.size() == 2 && std::all_of(tld.begin(), tld.end(), [](QChar c) {
               return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
           });
}

std::vector<int> listingOrder(const TldCatalogue& catalogue) {
    // A negative count gives an empty order rather than a huge allocation.
    std::vector<int> order(static_cast<std::size_t>(std::max<int>(catalogue.count, 0)));
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    std::stable_sort(order.begin(), order.end(), [&catalogue](int a, int b) {
        const QString& left = catalogue[a].tld;
        const QString& right = catalogue[b].tld;
        // When the groups differ, left comes first only if right is the country code, so "com"
        // sorts before "de".
        if (isCountryCode(left) != isCountryCode(right))
            return isCountryCode(right);
        return QString::compare(left, right, Qt::CaseInsensitive) < 0;
    });
    return order;
}

std::vector<int> filterListing(const TldCatalogue& catalogue, const std::vector<int>& order,
                               QString filter) {
    while (!filter.isEmpty() && (filter.front() == u'.' || filter.front().isSpace()))
        filter.remove(0, 1);
    filter = filter.trimmed();
    if (filter.isEmpty())
        return order;
    std::vector<int> shown;
    std::copy_if(order.begin(), order.end(), std::back_inserter(shown), [&](int index) {
        return catalogue[index].tld.contains(filter, Qt::CaseInsensitive);
    });
    return shown;
}

} // namespace nomispot
