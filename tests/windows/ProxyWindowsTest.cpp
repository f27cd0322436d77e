#include <gtest/gtest.h>

// libcurl's header brings winsock2.h, which must come before windows.h.
#include <curl/curl.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "HttpTransport.h"
#include "uZelvanApi.h"

// The Windows program reaching kestaro-server through squid by the user's Internet settings,
// written the way Windows writes them: the values of "Internet Settings" and the connection's
// settings record that WinHTTP reads. The test command runs it beside the proxies of
// tests/e2e/with-proxies.sh, in a network of its own where only they resolve the server's name.
namespace {

const wchar_t* const SettingsKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
const wchar_t* const ConnectionsKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";

std::string Env(const char* AName) {
    const char* value = std::getenv(AName);
    return value ? value : "";
}

struct TSettings {
    std::string Proxy;  // empty: no fixed proxy
    std::string Bypass;
    std::string ScriptUrl;  // empty: no configuration script
};

void Append(std::string& ARecord, DWORD AValue) {
    ARecord.append(reinterpret_cast<const char*>(&AValue), sizeof AValue);
}

void AppendText(std::string& ARecord, const std::string& AText) {
    Append(ARecord, DWORD(AText.size()));
    ARecord += AText;
}

void SetText(HKEY AKey, const wchar_t* AName, const std::string& AText) {
    const std::wstring wide(AText.begin(), AText.end());
    RegSetValueExW(AKey, AName, 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                   DWORD((wide.size() + 1) * sizeof(wchar_t)));
}

// The user's settings, as "Internet Options" stores them; automatic detection off.
void Store(const TSettings& ASettings) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, SettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const DWORD enabled = ASettings.Proxy.empty() ? 0 : 1;
    RegSetValueExW(key, L"ProxyEnable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&enabled),
                   sizeof enabled);
    SetText(key, L"ProxyServer", ASettings.Proxy);
    SetText(key, L"ProxyOverride", ASettings.Bypass);
    if (ASettings.ScriptUrl.empty())
        RegDeleteValueW(key, L"AutoConfigURL");
    else
        SetText(key, L"AutoConfigURL", ASettings.ScriptUrl);
    RegCloseKey(key);

    // The record: its version, a counter, what is on (1 direct, 2 a proxy, 4 a script, 8
    // detection), then the proxy, the bypass list and the script's address, each after its
    // length; then what this test does not use.
    std::string record;
    Append(record, 0x46);
    Append(record, 1);
    Append(record, 1 | (enabled ? 2 : 0) | (ASettings.ScriptUrl.empty() ? 0 : 4));
    AppendText(record, ASettings.Proxy);
    AppendText(record, ASettings.Bypass);
    AppendText(record, ASettings.ScriptUrl);
    record.append(32, '\0');
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, ConnectionsKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, L"DefaultConnectionSettings", 0, REG_BINARY,
                   reinterpret_cast<const BYTE*>(record.data()), DWORD(record.size()));
    RegCloseKey(key);
}

class ProxyOnWindows : public ::testing::Test {
protected:
    void SetUp() override {
        if (Env("KESTARO_SQUID_PORT").empty() || Env("KESTARO_PROXIED_PORT").empty())
            GTEST_SKIP() << "needs the proxies tests/e2e/with-proxies.sh starts";
    }
    void TearDown() override {
        Store({});
        THttpTransport::SetCaFile({});
    }
};

}  // namespace

TEST_F(ProxyOnWindows, TheUsersInternetSettingsCarryTheExchangesOrTheRefusalIsNamed) {
    THttpTransport::SetCaFile(Env("KESTARO_TLS_CA"));
    const std::string open = "127.0.0.1:" + Env("KESTARO_SQUID_PORT");
    const std::string basic = "127.0.0.1:" + Env("KESTARO_SQUID_BASIC_PORT");
    const QString server = QString::fromStdString(Env("KESTARO_PROXY_HOST"));
    const QString refused = QStringLiteral("يطلب تسجيل الدخول ولم يقبل بيانات الدخول (407)");
    const QString notFound = QStringLiteral("تعذر العثور على عنوان السيرفر");
    const struct {
        TSettings Settings;
        bool Secure;
        bool Reached;
        QString Said;  // in the route's sentence, or in the error
    } cases[] = {
        {{open, "<local>", ""}, false, true, QString::fromStdString(open)},
        {{"http=" + basic + ";https=" + open, "", ""}, true, true, QString::fromStdString(open)},
        {{open, "*.school.test;<local>", ""}, true, false, notFound},
        {{"", "", Env("KESTARO_PAC_URL")}, true, true, QString::fromStdString(open)},
        {{"", "", Env("KESTARO_PAC_URL")}, false, true, QString::fromStdString(open)},
        {{basic, "", ""}, false, false, refused},
        {{basic, "", ""}, true, false, refused},
        {{}, true, false, notFound},
    };
    for (const auto& c : cases) {
        Store(c.Settings);
        const QString host =
            (c.Secure ? QStringLiteral("https://") : QStringLiteral("http://")) + server;
        const int port =
            std::atoi(Env(c.Secure ? "KESTARO_PROXIED_PORT" : "KESTARO_PLAIN_PORT").c_str());
        QString error;
        const bool reached = TZelvanApi::TestConnection(host, port, "2613", error);
        const QString said = reached ? TZelvanApi::LastRouteText() : error;
        EXPECT_EQ(reached, c.Reached)
            << c.Settings.Proxy << c.Settings.ScriptUrl << ' ' << said.toStdString();
        EXPECT_TRUE(said.contains(c.Said))
            << c.Settings.Proxy << c.Settings.ScriptUrl << ": " << said.toStdString();
    }
}

// A proxy that asks for Negotiate or NTLM is answered with the signed-in user's credentials
// through SSPI: this libcurl has to be built with it.
TEST(ProxyOnWindowsBuild, LibcurlSignsInThroughSspi) {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    EXPECT_TRUE(info->features & CURL_VERSION_SSPI);
    EXPECT_TRUE(info->features & CURL_VERSION_NTLM);
    EXPECT_TRUE(info->features & CURL_VERSION_SPNEGO);
}
