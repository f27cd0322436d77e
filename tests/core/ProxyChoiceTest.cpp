/*
 * Checks how TProxyChoice::For picks a route for a scheme and host from the system's proxy and
 * bypass lists, which it gets through a callable, and from environment variables read through a
 * getenv-like lookup. The chosen route's Url is compared as text, with "" meaning no proxy.
 * Another test counts whether the system callable runs at all, and the last checks how TProxyRoute
 * shows an address and whether it carries credentials.
 */
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "ProxyChoice.h"

namespace {

// System is brace-built from the proxy list first and the bypass list second, the same two fields
// the failure message prints.
struct TRouteCase {
    const char* Scheme;
    const char* Host;
    TSystemProxy System;
    std::map<std::string, std::string> Environment;
    const char* Expected;  // the proxy's address, or "" for none
};

}  // namespace

TEST(ProxyChoice, EachServerGetsTheRouteItsSettingsName) {
    const std::string school = "proxy.school:8080";
    const TRouteCase cases[] = {
        // This machine and the local network, at the edges of their ranges.
        {"http", "192.168.1.5", {school, ""}, {}, ""},
        {"http", "localhost", {}, {{"http_proxy", "e:1"}}, ""},
        {"https", "[fe80::1]", {}, {{"https_proxy", "e:1"}}, ""},
        {"http", "10.255.255.255", {school, ""}, {}, ""},
        {"http", "11.0.0.1", {school, ""}, {}, "http://proxy.school:8080"},
        {"http", "172.31.255.255", {school, ""}, {}, ""},
        {"http", "172.32.0.1", {school, ""}, {}, "http://proxy.school:8080"},
        // Windows' list: one proxy for all, one per scheme, SOCKS for the rest.
        {"https", "kestaro.example.org", {school, ""}, {}, "http://proxy.school:8080"},
        {"https", "kestaro.example.org", {"http=a:1;https=b:2", ""}, {}, "http://b:2"},
        {"http", "kestaro.example.org", {"http=a:1; https=b:2", ""}, {}, "http://a:1"},
        {"https", "kestaro.example.org", {"http=a:1;socks=s:1080", ""}, {}, "socks4://s:1080"},
        {"https", "kestaro.example.org", {"http=a:1", ""}, {}, ""},
        // Windows' bypass list.
        {"https", "srv.school.local", {school, "*.School.Local;<local>"}, {}, ""},
        {"https", "kestaro", {school, "*.school.local;<local>"}, {}, ""},
        {"https",
         "school.local",
         {school, "*.school.local;<local>"},
         {},
         "http://proxy.school:8080"},
        {"https", "203.0.113.9", {school, "203.0.*"}, {}, ""},
        // The system decides where it names a proxy; the environment only where it names none.
        {"https",
         "kestaro.example.org",
         {school, ""},
         {{"https_proxy", "e:1"}},
         "http://proxy.school:8080"},
        {"https", "kestaro.example.org", {school, "*.example.org"}, {{"https_proxy", "e:1"}}, ""},
        // The environment, as libcurl reads it.
        {"https",
         "kestaro.example.org",
         {},
         {{"https_proxy", "http://u:p@e:3128"}},
         "http://u:p@e:3128"},
        {"https", "kestaro.example.org", {}, {{"HTTPS_PROXY", "e:1"}}, "e:1"},
        {"http", "kestaro.example.org", {}, {{"HTTP_PROXY", "e:1"}}, ""},
        {"http", "kestaro.example.org", {}, {{"HTTP_PROXY", "e:1"}, {"ALL_PROXY", "a:2"}}, "a:2"},
        {"https",
         "kestaro.example.org",
         {},
         {{"https_proxy", "e:1"}, {"no_proxy", ".example.org"}},
         ""},
        {"https", "example.org", {}, {{"https_proxy", "e:1"}, {"NO_PROXY", "example.org"}}, ""},
        {"https",
         "badexample.org",
         {},
         {{"https_proxy", "e:1"}, {"no_proxy", "example.org"}},
         "e:1"},
        {"https", "kestaro.example.org", {}, {{"https_proxy", "e:1"}, {"no_proxy", " * "}}, ""},
        {"https", "203.0.113.9", {}, {{"https_proxy", "e:1"}, {"no_proxy", "203.0.113.0/24"}}, ""},
        {"https",
         "203.0.114.1",
         {},
         {{"https_proxy", "e:1"}, {"no_proxy", "203.0.113.0/24"}},
         "e:1"},
    };
    for (const TRouteCase& c : cases) {
        // Absent names give nullptr, and the map is case-sensitive. So the cases show uppercase
        // HTTP_PROXY ignored for http but HTTPS_PROXY used, ALL_PROXY filling in, and environment
        // values passed through exactly as written, with no scheme added.
        const auto getEnv = [&](const char* AName) -> const char* {
            const auto found = c.Environment.find(AName);
            return found == c.Environment.end() ? nullptr : found->second.c_str();
        };
        // Hands over the case's settings unchanged on every call. The no_proxy cases show
        // ".example.org" covering subdomains, "example.org" matching itself but not
        // "badexample.org", a padded "*" covering every host, and a CIDR range.
        const auto system = [&] { return c.System; };
        EXPECT_EQ(TProxyChoice::For(c.Scheme, c.Host, system, getEnv).Url, c.Expected)
            << c.Scheme << "://" << c.Host << " system '" << c.System.Proxies << "' bypass '"
            << c.System.Bypass << "'";
    }
}

// Windows' answer may wait for a WPAD lookup: a server nearby never waits for it.
TEST(ProxyChoice, TheSystemIsAskedOnlyForAServerBeyondTheLocalNetwork) {
    // The environment never names a proxy, so only whether the system callable runs is being
    // observed.
    const auto noEnvironment = [](const char*) -> const char* { return nullptr; };
    for (const auto& [host, asks] :
         {std::pair{"192.168.1.5", false}, {"localhost", false}, {"kestaro.example.org", true}}) {
        bool asked = false;
        // The chosen route is discarded; the callable only records that it was asked.
        TProxyChoice::For(
            "https", host,
            [&] {
                asked = true;
                return TSystemProxy{};
            },
            noEnvironment);
        EXPECT_EQ(asked, asks) << host;
    }
}

TEST(ProxyChoice, AProxyIsNamedWithoutItsCredentials) {
    const struct {
        const char* Url;
        const char* Shown;
        bool Credentials;
    } cases[] = {
        {"http://u:p@h:3128/", "h:3128", true},
        {"h:8080", "h:8080", false},
        {"socks4://s:1080", "s:1080", false},
        {"http://u:p@ss@h:1", "h:1", true},
        {"http://u@h", "h", true},
    };
    // Shown drops the scheme, credentials and trailing slash. In "u:p@ss@h:1" the host starts
    // after the last "@", and a user without a password still counts as credentials.
    for (const auto& c : cases) {
        const TProxyRoute route{c.Url};
        EXPECT_EQ(route.Shown(), c.Shown) << c.Url;
        EXPECT_EQ(route.CarriesCredentials(), c.Credentials) << c.Url;
    }
}
