#pragma once

#include <string>

// The proxy the system's own settings name for one address.
struct TSystemProxy {
    // Windows' list: "host:port", or per scheme "http=host:port;https=host:port"; empty where
    // the system names no proxy (or has no settings of its own, as on Linux).
    std::string Proxies;
    // Windows' bypass list: "*.school.local;10.*;<local>".
    std::string Bypass;
};

// Windows: the user's Internet settings, as Windows resolves them for AUrl: a fixed proxy with
// its bypass list, an automatic configuration script, automatic detection (WPAD). Linux: none;
// the environment's variables decide there, read by the core.
TSystemProxy SystemProxyFor(const std::string& AUrl);

// Whether a proxy that asks for credentials may be given the signed-in user's own (Negotiate or
// NTLM, through Windows' SSPI); where not, only credentials written in the proxy's address.
bool ProxySignsInAsUser();
