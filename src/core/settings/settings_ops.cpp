/*
 * Translates DNS settings, the TLD selection, the first-run mark, the choice of domain list and
 * the zone-file list to and from a SettingsStore's text keys. Each save writes its keys and then
 * flushes, so a write failure reaches the store's handler at once. Loads read with fallbacks and
 * ranges, so a missing or damaged key gives a default, not an error. firstRunDnsSettings loads the
 * DNS settings and then puts values outside the wizard's bounds back to the defaults.
 */
#include "settings/settings_ops.h"

#include "settings/dns_input.h"
#include "settings/system_resolver.h"

#include <QDir>
#include <cstdint>
#include <limits>

namespace nomispot {

namespace {
// Section names are converted to QString once, at static initialisation, and not again on each
// read or write.
const QString kMain = QString::fromLatin1(kSectionMain);
const QString kDomains = QString::fromLatin1(kSectionDomains);
} // namespace

void SaveDnsSettings(SettingsStore& store, const DnsSettings& dns) {
    store.write(kMain, QStringLiteral("dns"), dns.nameserver);
    store.write(kMain, QStringLiteral("retries"), QString::number(dns.retries));
    store.write(kMain, QStringLiteral("delay"), QString::number(dns.delayMs));
    // "tlds": each TLD's own nameservers; "nameserver" (or no key, as files made before the
    // choice have) the one above.
    if (dns.direct || store.contains(kMain, QStringLiteral("ask")))
        store.write(kMain, QStringLiteral("ask"),
                    dns.direct ? QStringLiteral("tlds") : QStringLiteral("nameserver"));
    store.flush();
}

// Only an absent "dns" key takes the default nameserver; a key that is present but empty leaves
// the nameserver empty, and firstRunDnsSettings is what replaces it.
void LoadDnsSettings(const SettingsStore& store, DnsSettings& dns) {
    dns.nameserver = store.contains(kMain, QStringLiteral("dns"))
                         ? store.read(kMain, QStringLiteral("dns"), QString())
                         : defaultNameserver();
    // A value that is not a number or lies outside 0..255, such as "300" or "-1", falls back to
    // kDefaultRetries rather than being clamped.
    dns.retries = static_cast<std::uint8_t>(
        store.readNumber(kMain, QStringLiteral("retries"), kDefaultRetries, 0,
                         std::numeric_limits<std::uint8_t>::max()));
    // The whole int16 range is accepted here, negative delays included; only firstRunDnsSettings
    // narrows it to the wizard's bounds.
    dns.delayMs = static_cast<std::int16_t>(store.readNumber(
        kMain, QStringLiteral("delay"), kDefaultDelayMs, std::numeric_limits<std::int16_t>::min(),
        std::numeric_limits<std::int16_t>::max()));
    // Anything else than "tlds" keeps the nameserver, as before the choice existed.
    dns.direct = store.read(kMain, QStringLiteral("ask"), QString()).trimmed() == u"tlds";
}

DnsSettings firstRunDnsSettings(const SettingsStore& store) {
    DnsSettings dns;
    LoadDnsSettings(store, dns);
    if (dns.nameserver.trimmed().isEmpty())
        dns.nameserver = defaultNameserver();
    // A delay that LoadDnsSettings accepted but the wizard's bounds refuse is replaced by the
    // default, not clamped to the nearest bound; the same holds for retries below.
    if (dns.delayMs < kMinDelayMs || dns.delayMs > kMaxDelayMs)
        dns.delayMs = kDefaultDelayMs;
    if (dns.retries < kMinRetries || dns.retries > kMaxRetries)
        dns.retries = kDefaultRetries;
    return dns;
}

void SaveTldSelection(SettingsStore& store, const TldCatalogue& catalogue) {
    // One key per TLD in the domains section, holding the selected flag as its number.
    for (int i = 0; i < catalogue.count; ++i)
        store.write(kDomains, catalogue[i].tld, QString::number(catalogue[i].selected));
    store.flush();
}

void LoadTldSelection(const SettingsStore& store, TldCatalogue& catalogue) {
    // A TLD with no key, or with a value that is not a number in 0..255, reads as 0.
    for (int i = 0; i < catalogue.count; ++i)
        catalogue[i].selected = static_cast<std::uint8_t>(store.readNumber(
            kDomains, catalogue[i].tld, 0, 0, std::numeric_limits<std::uint8_t>::max()));
}

bool isFirstRun(const SettingsStore& store) {
    const QString init = QStringLiteral("init");
    // Only the first-run set-up writes "init": a text that is no truth value still means it ran,
    // and running it again would overwrite the stored settings.
    return !store.contains(kMain, init) || store.readBool(kMain, init, false);
}

void markFirstRunDone(SettingsStore& store) {
    // Writes "False", so readBool in isFirstRun reads the set-up as done; the key's presence alone
    // would also count.
    store.write(kMain, QStringLiteral("init"), QStringLiteral("False"));
    store.flush();
}

bool readUseUserDomains(const SettingsStore& store) {
    // Any value other than exactly "default", an unrecognised one included, selects the user's
    // list; a missing key reads as "default".
    return store.read(kMain, QStringLiteral("domains"), QStringLiteral("default")) != u"default";
}

void writeUseUserDomains(SettingsStore& store, bool user) {
    store.write(kMain, QStringLiteral("domains"),
                user ? QStringLiteral("user") : QStringLiteral("default"));
    store.flush();
}

QStringList readZoneFiles(const SettingsStore& store) {
    QStringList files;
    // Relative paths and paths holding a NUL character are dropped. The rest are normalised by
    // cleanPath before duplicates go, so "/z/./a.zone" and "/z/a.zone" count as one.
    for (const QString& file :
         store.readList(QString::fromLatin1(kSectionZone), QStringLiteral("files")))
        if (QDir::isAbsolutePath(file) && !file.contains(QChar(u'\0')))
            files << QDir::cleanPath(file);
    files.removeDuplicates();
    return files;
}

void writeZoneFiles(SettingsStore& store, const QStringList& files) {
    store.writeList(QString::fromLatin1(kSectionZone), QStringLiteral("files"), files);
    store.flush();
}

} // namespace nomispot
