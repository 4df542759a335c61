#pragma once

#include "catalogue/tld_catalogue.h"

#include <QString>
#include <vector>

namespace nomispot {

// A TLD of two letters is a country code; every other one is generic.
bool isCountryCode(const QString& tld);

// The order the domain dialog lists the catalogue in, as catalogue indices: the generic TLDs, then
// the country codes, each group alphabetical by TLD whatever the catalogue's own order.
std::vector<int> listingOrder(const TldCatalogue& catalogue);

// The entries of order whose TLD contains filter, ignoring case, leading dots and blanks; all of
// them for a filter with nothing else.
std::vector<int> filterListing(const TldCatalogue& catalogue, const std::vector<int>& order,
                               QString filter);

} // namespace nomispot
