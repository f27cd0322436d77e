#pragma once

#include <functional>
#include <string>

#include "SystemProxy.h"

// Whether an exchange with the school's server goes through a proxy, and which.
struct TProxyRoute {
    // The proxy as libcurl takes it, credentials included where the setting has them; empty
    // for no proxy at all.
    std::string Url;

    // host:port, without scheme or credentials: what a message may name.
    std::string Shown() const;
    bool CarriesCredentials() const;
};

class TProxyChoice {
public:
    using TGetEnv = std::function<const char*(const char*)>;
    // The system's settings for the server, asked only where they can matter: on Windows the
    // answer may take a WPAD lookup.
    using TAskSystem = std::function<TSystemProxy()>;

    // The school's server on this machine or its local network is always reached directly,
    // whatever proxy the system has for the internet.
    static bool IsNearby(const std::string& AHost);

    // libcurl's rule for no_proxy: "*" for every host; a name for itself and its subdomains (a
    // leading dot changes nothing); an address for itself; an address/bits for its range.
    static bool InNoProxyList(const std::string& AHost, const std::string& AList);

    // Windows' rule for its bypass list: entries apart by ';', each matched whole with '*' for
    // any run of letters, letter case aside; "<local>" for a name without a dot.
    static bool InBypassList(const std::string& AHost, const std::string& AList);

    // The proxy for AScheme in Windows' list: one for every scheme ("host:port"), or one per
    // scheme ("http=host:port;https=host:port"), or a SOCKS proxy ("socks=host:port") for
    // schemes the list names no proxy for. Empty where it names none.
    static std::string FromSystemList(const std::string& AScheme, const std::string& AList);

    // The proxy for AScheme in the environment, as libcurl reads it: https_proxy (or
    // HTTPS_PROXY) for https, http_proxy only (never HTTP_PROXY, which a web server's CGI
    // environment can set) for http, then all_proxy (or ALL_PROXY).
    static std::string FromEnvironment(const std::string& AScheme, const TGetEnv& AGetEnv);

    // The route to AHost: direct when nearby; the system's proxy where the system names one,
    // unless its bypass list holds AHost; otherwise the environment's, unless no_proxy (or
    // NO_PROXY) holds AHost.
    static TProxyRoute For(const std::string& AScheme, const std::string& AHost,
                           const TAskSystem& AAskSystem, const TGetEnv& AGetEnv);
};
