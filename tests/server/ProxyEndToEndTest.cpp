/*
 * Checks that TZelvanApi::TestConnection follows the proxy named in http_proxy, https_proxy and
 * no_proxy, against a plain and a TLS TLocalKestaro. Each table row sets the variables, connects,
 * and then checks two things: whether the server was reached, and that the route sentence (on
 * success) or the error (on failure) holds the expected text. The fixture skips unless
 * KESTARO_SQUID_PORT is set. TearDown clears the proxy variables and the CA file, so no state
 * carries into later tests.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <QString>
#include <QUrl>

#include "HttpTransport.h"
#include "LocalKestaro.h"
#include "TempDir.h"
#include "uZelvanApi.h"

// The client reaching kestaro-server through squid by the environment's proxy settings, run by
// tests/e2e/with-proxies.sh in a network of its own, where only the proxies can resolve the
// server's name. Elsewhere these tests are skipped.
namespace {

// An unset variable gives an empty string, so callers treat unset and empty alike; SetUp relies on
// this to skip.
std::string Env(const char* AName) {
    const char* value = std::getenv(AName);
    return value ? value : "";
}

// Reads the file whole and in binary. If the file cannot be opened, the stream yields nothing and
// the result is an empty string.
std::string Read(const std::string& APath) {
    std::ifstream file(std::string(KESTARO_TEST_TLS_DIR) + "/" + APath, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A port on this machine where nothing listens any more.
int ClosedPort(const TTempDir& ADir) {
    // The server is a temporary, destroyed at the end of this expression, so the port it had is
    // returned after it has stopped listening.
    return TLocalKestaro(ADir.File("gone.db")).Port();
}

class ThroughAProxy : public ::testing::Test {
protected:
    void SetUp() override {
        if (Env("KESTARO_SQUID_PORT").empty())
            GTEST_SKIP() << "needs the proxies tests/e2e/with-proxies.sh starts";
    }
    void TearDown() override {
        // Runs even when a case fails, so proxy settings and the CA file never leak into other
        // tests.
        for (const char* name : {"http_proxy", "https_proxy", "no_proxy"}) qunsetenv(name);
        THttpTransport::SetCaFile({});
    }
};

}  // namespace

TEST_F(ThroughAProxy, TheEnvironmentsProxyCarriesTheExchangesOrItsRefusalIsNamed) {
    TTempDir dir;
    TLocalKestaro plain(dir.File("plain.db"));
    // The TLS server is given the certificate and key read from KESTARO_TEST_TLS_DIR, and the
    // transport is pointed at that directory's ca.pem next, so the chain can be verified.
    TLocalKestaro secure(dir.File("secure.db"), "2613", 0, Read("proxied.pem"), Read("server.key"));
    THttpTransport::SetCaFile(std::string(KESTARO_TEST_TLS_DIR) + "/ca.pem");
    const std::string open = "127.0.0.1:" + Env("KESTARO_SQUID_PORT");
    const std::string basic = "127.0.0.1:" + Env("KESTARO_SQUID_BASIC_PORT");
    const std::string closed = "127.0.0.1:" + std::to_string(ClosedPort(dir));
    // Percent-encoded as a URL asks: the password holds ':' and '@'.
    const std::string credentials =
        Env("KESTARO_SQUID_USER") + ':' +
        QUrl::toPercentEncoding(QString::fromStdString(Env("KESTARO_SQUID_PASSWORD")))
            .toStdString();
    const QString notFound = QStringLiteral("تعذر العثور على عنوان السيرفر");
    const QString refused = QStringLiteral("يطلب تسجيل الدخول ولم يقبل بيانات الدخول (407)");

    const struct {
        bool Secure;
        std::string Proxy;
        const char* NoProxy;
        int Port;  // 0: the server's
        bool Reached;
        QString Said;  // in the route's sentence, or in the error
    } cases[] = {
        {false, "http://" + open, "", 0, true, QString::fromStdString(open)},
        {true, "http://" + open, "", 0, true, QString::fromStdString(open)},
        {false, "", "", 0, false, notFound},
        {true, "http://" + open, "school.test", 0, false, notFound},
        {false, "http://" + basic, "", 0, false,
         QStringLiteral("تعذر الاتصال بالسيرفر.\nرفض الخادم الوكيل")},
        {true, "http://" + basic, "", 0, false, refused},
        {true, "http://" + credentials + '@' + basic, "", 0, true, QString::fromStdString(basic)},
        {false, "http://" + closed, "", 0, false,
         QStringLiteral("تعذر الاتصال بالخادم الوكيل (proxy) ‎%1‎")
             .arg(closed.c_str())},
        {false, "http://" + open, "", ClosedPort(dir), false,
         QStringLiteral(
             "(503)\nالاتصال يمر عبر الخادم الوكيل (proxy) ‎%1‎.")
             .arg(open.c_str())},
        {true, "http://" + open, "", ClosedPort(dir), false,
         QStringLiteral("لم يتمكن من الوصول إلى السيرفر")},
    };
    for (const auto& c : cases) {
        // Only the variable for the case's scheme is set. Both are unset at the end of each
        // iteration, so a secure case never sees an earlier plain case's proxy. no_proxy is simply
        // overwritten every time.
        qputenv(c.Secure ? "https_proxy" : "http_proxy", QByteArray::fromStdString(c.Proxy));
        qputenv("no_proxy", c.NoProxy);
        const QString host = (c.Secure ? QStringLiteral("https://") : QStringLiteral("http://")) +
                             QString::fromStdString(Env("KESTARO_PROXY_HOST"));
        // A nonzero Port replaces the server's own. The two ClosedPort rows point at a port
        // nothing listens on, so the proxy answers for an unreachable server.
        const int port = c.Port ? c.Port : (c.Secure ? secure : plain).Port();
        QString error;
        const bool reached = TZelvanApi::TestConnection(host, port, "2613", error);
        const QString said = reached ? TZelvanApi::LastRouteText() : error;
        EXPECT_EQ(reached, c.Reached) << c.Proxy << ' ' << said.toStdString();
        EXPECT_TRUE(said.contains(c.Said)) << c.Proxy << ": " << said.toStdString();
        // Whatever the outcome, the text shown must never contain "s3cret".
        EXPECT_FALSE(said.contains(QStringLiteral("s3cret"))) << said.toStdString();
        qunsetenv("http_proxy");
        qunsetenv("https_proxy");
    }
}
