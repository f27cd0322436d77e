#include "SystemProxy.h"

#include <windows.h>
#include <winhttp.h>

#include <chrono>
#include <map>
#include <mutex>
#include <optional>

#include "WindowsPaths.h"

namespace {

// WinHTTP hands its texts over in memory the caller frees with GlobalFree.
std::wstring Taken(LPWSTR AText) {
    std::wstring text = AText ? AText : L"";
    GlobalFree(AText);
    return text;
}

struct TInternetSettings {
    TSystemProxy Fixed;
    bool AutoDetect = false;
    std::wstring ScriptUrl;
};

TInternetSettings ReadInternetSettings() {
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) return {};
    TInternetSettings settings;
    settings.AutoDetect = config.fAutoDetect;
    settings.ScriptUrl = Taken(config.lpszAutoConfigUrl);
    settings.Fixed.Proxies = WindowsPaths::Utf8(Taken(config.lpszProxy));
    settings.Fixed.Bypass = WindowsPaths::Utf8(Taken(config.lpszProxyBypass));
    return settings;
}

// The script's answer, or nothing where there is no script to be found or run.
std::optional<TSystemProxy> AskScript(const std::wstring& AUrl,
                                      const TInternetSettings& ASettings) {
    // Never closed: a worker given up on may still be asking when the program's statics go.
    static const HINTERNET session = WinHttpOpen(L"Zelvan/1.0", WINHTTP_ACCESS_TYPE_NO_PROXY,
                                                 WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    if (!session) return std::nullopt;
    WINHTTP_AUTOPROXY_OPTIONS options{};
    if (ASettings.AutoDetect) {
        options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
        options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    }
    if (!ASettings.ScriptUrl.empty()) {
        options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
        options.lpszAutoConfigUrl = ASettings.ScriptUrl.c_str();
    }
    // A script behind a proxy that asks for credentials is fetched as the signed-in user.
    options.fAutoLogonIfChallenged = TRUE;
    WINHTTP_PROXY_INFO info{};
    if (!WinHttpGetProxyForUrl(session, AUrl.c_str(), &options, &info)) return std::nullopt;
    TSystemProxy answer;
    answer.Proxies = WindowsPaths::Utf8(Taken(info.lpszProxy));
    answer.Bypass = WindowsPaths::Utf8(Taken(info.lpszProxyBypass));
    if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY) answer = {};
    return answer;
}

// Detection and the script may take seconds (a WPAD lookup that finds nothing, a script to
// download): their answer for a server is kept for a minute, a poll every few seconds asking
// again only then.
class TScriptAnswers {
public:
    std::optional<TSystemProxy> For(const std::string& AUrl, const TInternetSettings& ASettings) {
        const std::string key = Server(AUrl) + '\n' + std::to_string(ASettings.AutoDetect) +
                                WindowsPaths::Utf8(ASettings.ScriptUrl);
        const auto now = std::chrono::steady_clock::now();
        {
            const std::lock_guard lock(FMutex);
            if (const auto found = FAnswers.find(key);
                found != FAnswers.end() && now - found->second.At < std::chrono::minutes(1))
                return found->second.Answer;
        }
        std::optional<TSystemProxy> answer = AskScript(WindowsPaths::Wide(AUrl), ASettings);
        const std::lock_guard lock(FMutex);
        FAnswers[key] = {now, answer};
        return answer;
    }

private:
    // scheme://host:port, the part of an address a script's answer depends on here.
    static std::string Server(const std::string& AUrl) {
        const std::size_t start = AUrl.find("://");
        return AUrl.substr(0, AUrl.find('/', start == std::string::npos ? 0 : start + 3));
    }

    struct TAnswer {
        std::chrono::steady_clock::time_point At;
        std::optional<TSystemProxy> Answer;
    };
    std::mutex FMutex;
    std::map<std::string, TAnswer> FAnswers;
};

}  // namespace

// As Windows' own programs do: the script (or detection) first; where it finds nothing, the
// fixed proxy with its bypass list.
TSystemProxy SystemProxyFor(const std::string& AUrl) {
    const TInternetSettings settings = ReadInternetSettings();
    if (settings.AutoDetect || !settings.ScriptUrl.empty()) {
        // Never destroyed, as the session: a worker given up on may still be asking.
        static TScriptAnswers& answers = *new TScriptAnswers;
        if (auto answer = answers.For(AUrl, settings)) return *answer;
    }
    return settings.Fixed;
}

bool ProxySignsInAsUser() {
    return true;
}
