/*
 * Chooses the proxy route for a host and parses the settings that choice rests on. For tries, in
 * order, the nearby-host list, then the system's proxy list with its bypass list, then the
 * environment with no_proxy. Host texts are lowered and stripped of brackets and a final dot
 * before any comparison. TProxyRoute's helpers split a chosen URL so that a message can name the
 * proxy without its credentials.
 */
#include "ProxyChoice.h"

#include <cctype>
#include <string_view>
#include <vector>

#include <QHostAddress>
#include <QString>

#include "TextRules.h"

namespace {

// This machine and the private and link-local ranges, in libcurl's no_proxy form.
constexpr const char* NearbyHosts =
    "localhost,127.0.0.0/8,::1,10.0.0.0/8,172.16.0.0/12,192.168.0.0/16,169.254.0.0/16,"
    "fe80::/10,fc00::/7";

std::string Lower(std::string_view AText) {
    return LowerLatin(std::string(AText));
}

// The non-empty entries of AList between any of ASeparators, blanks trimmed.
std::vector<std::string_view> Entries(std::string_view AList, std::string_view ASeparators) {
    // Runs of separators, or a trailing one, give no empty entries: " a,,b " gives a and b.
    std::vector<std::string_view> entries;
    while (!AList.empty()) {
        const std::size_t end = AList.find_first_of(ASeparators);
        if (const auto entry = TrimBlanks(AList.substr(0, end)); !entry.empty())
            entries.push_back(entry);
        if (end == std::string_view::npos) break;
        AList.remove_prefix(end + 1);
    }
    return entries;
}

// The host as a name is compared: without an address's brackets or a name's final dot.
std::string Bare(std::string_view AHost) {
    // [::1] becomes ::1, so it parses as an address, and example.org. becomes example.org.
    if (AHost.size() >= 2 && AHost.front() == '[' && AHost.back() == ']')
        AHost = AHost.substr(1, AHost.size() - 2);
    if (!AHost.empty() && AHost.back() == '.') AHost.remove_suffix(1);
    return Lower(AHost);
}

QHostAddress AddressOf(std::string_view AText) {
    return QHostAddress(QString::fromLatin1(AText.data(), qsizetype(AText.size())));
}

bool AddressInEntry(const QHostAddress& AAddress, std::string_view AEntry) {
    // An entry without a slash names one address, bared the same way as the host.
    if (AEntry.find('/') == std::string_view::npos) return AddressOf(Bare(AEntry)) == AAddress;
    const auto range = QHostAddress::parseSubnet(QString::fromLatin1(AEntry.data(), AEntry.size()));
    // parseSubnet gives a negative length for an entry it cannot read, and such an entry then
    // matches nothing.
    return range.second >= 0 && AAddress.isInSubnet(range);
}

bool NameInEntry(const std::string& AName, std::string_view AEntry) {
    if (AEntry.starts_with('.')) AEntry.remove_prefix(1);
    const std::string entry = Bare(AEntry);
    if (entry.empty()) return false;
    if (AName == entry) return true;
    return AName.size() > entry.size() && AName.ends_with(entry) &&
           AName[AName.size() - entry.size() - 1] == '.';
}

// '*' stands for any run of letters, possibly none; both texts in lower case.
bool Matches(std::string_view AText, std::string_view APattern) {
    // star keeps the position of the last '*' and resume keeps where its run began; on a mismatch
    // the run takes one more character. For a*c against abxc, * retries at b and then at x, and
    // then c matches.
    std::size_t t = 0, p = 0, star = std::string_view::npos, resume = 0;
    while (t < AText.size()) {
        if (p < APattern.size() && APattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < APattern.size() && APattern[p] == AText[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < APattern.size() && APattern[p] == '*') ++p;
    // Once the text is used up, the rest of the pattern must be stars: example* matches example,
    // but example.* does not.
    return p == APattern.size();
}

// A proxy named without a scheme speaks plain HTTP to the program, as Windows takes it.
std::string WithScheme(std::string_view AProxy, const char* AScheme) {
    if (AProxy.find("://") != std::string_view::npos) return std::string(AProxy);
    return std::string(AScheme) + "://" + std::string(AProxy);
}

}  // namespace

namespace {

// The proxy's address without its scheme and path: [user[:password]@]host[:port].
std::string_view Authority(std::string_view AUrl) {
    if (const auto scheme = AUrl.find("://"); scheme != std::string_view::npos)
        AUrl.remove_prefix(scheme + 3);
    return AUrl.substr(0, AUrl.find('/'));
}

}  // namespace

std::string TProxyRoute::Shown() const {
    std::string_view shown = Authority(Url);
    // The cut is at the last @, so u:p@ss@h:8080 shows h:8080.
    if (const auto at = shown.rfind('@'); at != std::string_view::npos) shown.remove_prefix(at + 1);
    return std::string(shown);
}

bool TProxyRoute::CarriesCredentials() const {
    return Authority(Url).find('@') != std::string_view::npos;
}

bool TProxyChoice::IsNearby(const std::string& AHost) {
    return InNoProxyList(AHost, NearbyHosts);
}

bool TProxyChoice::InNoProxyList(const std::string& AHost, const std::string& AList) {
    if (TrimBlanks(AList) == "*") return true;
    const std::string host = Bare(AHost);
    // A host that parses as an address is tested only by address and range entries, and a name
    // only by name entries.
    const QHostAddress address = AddressOf(host);
    for (const std::string_view entry : Entries(AList, ", \t"))
        if (address.isNull() ? NameInEntry(host, entry) : AddressInEntry(address, entry))
            return true;
    return false;
}

bool TProxyChoice::InBypassList(const std::string& AHost, const std::string& AList) {
    const std::string host = Bare(AHost);
    // <local> never matches an address, because IPv4 holds dots and IPv6 holds colons.
    const bool dotless = host.find('.') == std::string::npos && host.find(':') == std::string::npos;
    for (const std::string_view entry : Entries(AList, "; \t\r\n")) {
        if (Lower(entry) == "<local>" ? dotless : Matches(host, Lower(entry))) return true;
    }
    return false;
}

std::string TProxyChoice::FromSystemList(const std::string& AScheme, const std::string& AList) {
    std::string every, socks;
    for (const std::string_view entry : Entries(AList, "; \t\r\n")) {
        // An entry without = serves every scheme, and only the first such entry counts.
        const std::size_t equals = entry.find('=');
        if (equals == std::string_view::npos) {
            if (every.empty()) every = WithScheme(entry, "http");
            continue;
        }
        const std::string scheme = Lower(TrimBlanks(entry.substr(0, equals)));
        const std::string_view proxy = TrimBlanks(entry.substr(equals + 1));
        if (proxy.empty()) continue;
        // This scheme's own entry wins, even over an earlier every-scheme entry.
        if (scheme == AScheme) return WithScheme(proxy, "http");
        if (scheme == "socks" && socks.empty()) socks = WithScheme(proxy, "socks4");
    }
    return every.empty() ? socks : every;
}

std::string TProxyChoice::FromEnvironment(const std::string& AScheme, const TGetEnv& AGetEnv) {
    const auto value = [&](const std::string& AName) -> std::string {
        const char* text = AGetEnv(AName.c_str());
        return text ? std::string(TrimBlanks(std::string_view(text))) : std::string();
    };
    std::string proxy = value(AScheme + "_proxy");
    if (proxy.empty() && AScheme != "http") {
        std::string upper = AScheme + "_PROXY";
        for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
        proxy = value(upper);
    }
    if (proxy.empty()) proxy = value("all_proxy");
    if (proxy.empty()) proxy = value("ALL_PROXY");
    return proxy;
}

TProxyRoute TProxyChoice::For(const std::string& AScheme, const std::string& AHost,
                              const TAskSystem& AAskSystem, const TGetEnv& AGetEnv) {
    if (IsNearby(AHost)) return {};
    const TSystemProxy system = AAskSystem();
    // Once the system names any proxy, the environment is never read, even when no entry suits the
    // scheme and the route ends up direct.
    if (!system.Proxies.empty()) {
        if (InBypassList(AHost, system.Bypass)) return {};
        return {FromSystemList(AScheme, system.Proxies)};
    }
    std::string proxy = FromEnvironment(AScheme, AGetEnv);
    if (proxy.empty()) return {};
    const char* bypass = AGetEnv("no_proxy");
    // An empty no_proxy counts as unset, so NO_PROXY is read instead.
    if (!bypass || !*bypass) bypass = AGetEnv("NO_PROXY");
    if (bypass && InNoProxyList(AHost, bypass)) return {};
    return {std::move(proxy)};
}
