/*
 * Runs TZelvanApi against local scripted and raw servers and checks its requests, its Arabic error
 * messages and its process-wide state. That state is the cached login token, the record of refused
 * logins, whether the last change may have arrived, and cookies set by the server. The fixture
 * first empties the token cache with a failed connection test, because tests otherwise inherit one
 * another's token. TServer grants numbered, port-specific tokens, so the tests can tell from each
 * Authorization header which login and which server it came from. A last test covers
 * TLoginBackOff, the wait before a refused password is offered again.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "HttpTransport.h"
#include "JsonDocument.h"
#include "LoginBackOff.h"
#include "RawServer.h"
#include "ScriptedServer.h"
#include "ZelvanError.h"
#include "uZelvanApi.h"

namespace {

// Expected messages are compared in full, so any change to the wording fails these tests.
const QString Unauthorized = QStringLiteral("كلمة المرور غير صحيحة أو غير مصرح به (401)");
const QString WrongPassword = QStringLiteral("كلمة المرور غير صحيحة.");
const QString Unreachable =
    QStringLiteral("تعذر الاتصال بالسيرفر. يرجى التأكد من عنوان IP وتشغيل السيرفر.");
const QString NoToken = QStringLiteral("استجابة غير متوقعة: لم يتم استلام رمز المصادقة.");
const QString InvalidReply = QStringLiteral("استجابة السيرفر غير صالحة.");
const char* const CountPath = "/api/certificates/requests/count";
const char* const ListPath = "/api/certificates/requests";

// Returns a marker instead of an empty string for non-JSON input or a missing key, so neither can
// pass for an empty password.
std::string Member(const std::string& AJson, const char* AKey) {
    const auto doc = TJsonDocument::Parse(AJson);
    if (!doc) return "<not json>";
    const auto value = doc->Root().Find(AKey);
    return value ? std::string(value->Text()) : "<missing>";
}

// A scripted server whose login route grants numbered tokens for the password it accepts and
// answers 401 to any other.
class TServer : public TScriptedServer {
public:
    // Any login whose password member differs from FPassword gets 401. Each accepted one takes the
    // next number, so the first token granted is number 1.
    explicit TServer(std::string APassword = "2613") : FPassword(std::move(APassword)) {
        Route("/api/login", [this](const TRecord& ARequest) {
            if (Member(ARequest.Body, "password") != FPassword) return TReply{401, ""};
            return TReply{200, "{\"token\":\"" + Token(++FGranted) + "\"}"};
        });
    }
    // Tokens name the server that granted them.
    std::string Token(int ANumber) const {
        // Putting the port in the token makes tokens from two servers in the same test differ.
        return "t" + std::to_string(Port()) + "-" + std::to_string(ANumber);
    }
    std::string Bearer(int ANumber) const { return "Bearer " + Token(ANumber); }
    QString HostQ() const { return QString::fromStdString(Host()); }
    int Logins() const { return CountRequests("/api/login"); }
    // rfind at position 0 is a prefix test, so requests with a query string still count. The
    // header of the last matching request wins, and the result is empty if none matched.
    std::string LastAuthorization(const std::string& APath) const {
        std::string last;
        for (const auto& r : Requests())
            if (r.Target.rfind(APath, 0) == 0) last = r.Header("Authorization");
        return last;
    }

private:
    std::string FPassword;
    std::atomic<int> FGranted{0};
};

// The defaults of -1 and "stale" show which outputs a call actually overwrote.
struct TCounts {
    bool Ok = false;
    std::int32_t Pending = -1, Completed = -1, Total = -1, MaxID = -1, NewCount = -1;
    QString Error = "stale";
};

TCounts Counts(const TServer& AServer, const QString& APassword = "2613", int ALastSeen = 0) {
    TCounts c;
    c.Ok =
        TZelvanApi::GetRequestsCount(AServer.HostQ(), AServer.Port(), APassword, ALastSeen,
                                     c.Pending, c.Completed, c.Total, c.MaxID, c.NewCount, c.Error);
    return c;
}

class ZelvanApi : public ::testing::Test {
protected:
    // The token cache is process-wide: a failed connection test leaves it empty for each test.
    void SetUp() override {
        TRawServer closed("", false);
        QString error;
        // The form without a password; a later test expects it to behave like password 2613.
        TZelvanApi::TestConnection("127.0.0.1", closed.Port(), error);
    }
};

}  // namespace

TEST_F(ZelvanApi, LogsInOnceForCallsWithTheSamePassword) {
    TServer server;
    server.SetFallback({200, R"({"pending":1})"});
    EXPECT_TRUE(Counts(server).Ok);
    EXPECT_TRUE(Counts(server).Ok);
    EXPECT_EQ(server.Logins(), 1);
    EXPECT_EQ(server.LastAuthorization(CountPath), server.Bearer(1));
    // The first recorded request is the login, and it carries no bearer header; its body has a
    // fixed username beside the typed password.
    const auto login = server.Requests().front();
    EXPECT_FALSE(login.HasHeader("Authorization"));
    EXPECT_EQ(login.Body, R"({"username":"user","password":"2613"})");
}

TEST_F(ZelvanApi, FailedLoginWithANewPasswordKeepsTheOldToken) {
    TServer server;
    server.SetFallback({200, "{}"});
    EXPECT_TRUE(Counts(server, "2613").Ok);
    // The refused call still sets Pending to 0, so outputs are reset even on failure.
    const TCounts refused = Counts(server, "wrong");
    EXPECT_FALSE(refused.Ok);
    EXPECT_EQ(refused.Error, WrongPassword);
    EXPECT_EQ(refused.Pending, 0);
    EXPECT_EQ(server.Logins(), 2);
    EXPECT_TRUE(Counts(server, "2613").Ok);
    // A failed login with another password does not clear the token the first password got.
    EXPECT_EQ(server.Logins(), 2) << "the first password's token is still cached";
    EXPECT_EQ(server.LastAuthorization(CountPath), server.Bearer(1));
}

TEST_F(ZelvanApi, ATokenGrantedByOneServerIsNeverSentToAnother) {
    TServer first;
    TServer second;
    first.SetFallback({200, "{}"});
    second.SetFallback({200, "{}"});
    EXPECT_TRUE(Counts(first).Ok);
    EXPECT_TRUE(Counts(second).Ok);
    EXPECT_EQ(second.Logins(), 1);
    EXPECT_EQ(second.LastAuthorization(CountPath), second.Bearer(1));
    for (const auto& r : second.Requests()) EXPECT_NE(r.Header("Authorization"), first.Bearer(1));
    EXPECT_TRUE(Counts(first).Ok);
    // The cache held only the second server's token, so returning to the first server needs a
    // second login there.
    EXPECT_EQ(first.Logins(), 2) << "back on the first server, it logs in afresh";
}

// Each case uses a fresh server with one queued reply to the login. An empty, null, object or
// differently cased token gives NoToken. A reply that is not a JSON object gives InvalidReply, 401
// gives WrongPassword, and other statuses are named by their code.
TEST_F(ZelvanApi, LoginRepliesAndTheirMessages) {
    const struct {
        int Status;
        const char* Body;
        QString Error;
    } cases[] = {
        {200, R"({"token":""})", NoToken},
        {200, R"({"token":null})", NoToken},
        {200, R"({"Token":"x"})", NoToken},
        {200, R"({"token":{}})", NoToken},
        {200, R"(["token"])", InvalidReply},
        {200, "", InvalidReply},
        {200, "token=abc", InvalidReply},
        {401, "", WrongPassword},
        {500, "", QStringLiteral("خطأ استجابة السيرفر (500)")},
        {403, "", QStringLiteral("خطأ استجابة السيرفر (403)")},
    };
    for (const auto& c : cases) {
        TScriptedServer server;
        server.Queue(c.Status, c.Body);
        QString error;
        EXPECT_FALSE(TZelvanApi::TestConnection("127.0.0.1", server.Port(), "p", error)) << c.Body;
        EXPECT_EQ(error, c.Error) << c.Status << " " << c.Body;
    }
}

TEST_F(ZelvanApi, ANumericTokenIsCachedAsItsText) {
    TScriptedServer server;
    server.Route("/api/login", [](const auto&) {
        return TScriptedServer::TReply{200, R"({"token":12345})"};
    });
    server.SetFallback({200, "{}"});
    TCounts c;
    EXPECT_TRUE(TZelvanApi::GetRequestsCount("127.0.0.1", server.Port(), "p", 0, c.Pending,
                                             c.Completed, c.Total, c.MaxID, c.NewCount, c.Error));
    // A number in the token member is sent back as its decimal text.
    EXPECT_EQ(server.Requests().back().Header("Authorization"), "Bearer 12345");
}

// Four logins in the end: two successful tests, the refused test, and the count. The refused test
// emptied the cache, so the count could not reuse a token.
TEST_F(ZelvanApi, ConnectionTestAlwaysLogsInAndEmptiesTheToken) {
    TServer server;
    server.SetFallback({200, "{}"});
    QString error = "stale";
    EXPECT_TRUE(TZelvanApi::TestConnection(server.HostQ(), server.Port(), "2613", error));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_TRUE(TZelvanApi::TestConnection(server.HostQ(), server.Port(), error)) << "2613 form";
    EXPECT_EQ(server.Logins(), 2);
    EXPECT_FALSE(TZelvanApi::TestConnection(server.HostQ(), server.Port(), "bad", error));
    EXPECT_EQ(error, WrongPassword);
    EXPECT_TRUE(Counts(server).Ok);
    EXPECT_EQ(server.Logins(), 4) << "the failed test left no token to use";
}

// Where no status came back, the message says why, on a line after the usual text.
TEST_F(ZelvanApi, AFailureWithoutAStatusNamesItsCause) {
    const QString refused =
        QStringLiteral("السيرفر رفض الاتصال: تأكد من تشغيل السيرفر ومن رقم المنفذ.");
    const QString late = QStringLiteral("السيرفر لم يرد في الوقت المحدد.");
    const QString unknown =
        QStringLiteral("تعذر العثور على عنوان السيرفر: تأكد من العنوان في الإعدادات.");
    const QString cut = QStringLiteral("انقطع رد السيرفر قبل اكتماله.");
    // The probe is destroyed at the end of the block, so nothing listens on its port any more.
    int closedPort = 0;
    {
        TRawServer probe("", false);
        closedPort = probe.Port();
    }
    TRawServer silent("", true);
    // Promises 50 bytes of body but sends one, which gives the cut-off cause.
    TRawServer partial("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n{", false);
    // A label longer than DNS allows fails in the resolver itself, without asking any server.
    const QString noSuchHost = QString(70, u'a') + QStringLiteral(".example");
    const struct {
        QString Host;
        int Port;
        QString Cause;
    } rows[] = {{"127.0.0.1", closedPort, refused},
                {"127.0.0.1", silent.Port(), late},
                {noSuchHost, 80, unknown},
                {"127.0.0.1", partial.Port(), cut}};
    // A 1-second stall limit lets the silent server time out quickly. It stays in force until
    // after the status change below, whose route sleeps 2.5 seconds, and is then restored.
    THttpLimits& limits = THttpTransport::Limits();
    const THttpLimits saved = limits;
    limits.StallTimeoutSeconds = 1;
    for (const auto& row : rows) {
        QString error;
        EXPECT_FALSE(TZelvanApi::TestConnection(row.Host, row.Port, "p", error));
        // Each cause follows the usual unreachable text on a new line.
        EXPECT_EQ(error, Unreachable + u'\n' + row.Cause) << row.Port;
    }

    // A change whose reply is lost may have been made, and says so; a refused one was not.
    TServer server;
    server.Route("/api/certificates/requests/update-status", [](const auto&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        return TScriptedServer::TReply{200, R"({"success":true})"};
    });
    QString error;
    EXPECT_FALSE(TZelvanApi::UpdateRequestStatus(server.HostQ(), server.Port(), "2613", 3,
                                                 "completed", "x", error));
    limits = saved;
    // With no status, the operation's message shows code 0, followed by the cause on its own line.
    EXPECT_TRUE(error.startsWith(QStringLiteral("خطأ تحديث الحالة (0)\n") + late + u'\n'));
    // The request went out before the reply was lost, so the change may have been made.
    EXPECT_TRUE(TZelvanApi::LastChangeMayHaveArrived());
    auto gone = std::make_unique<TServer>();
    gone->SetFallback({200, "{}"});
    EXPECT_TRUE(Counts(*gone).Ok);
    const int port = gone->Port();
    gone.reset();  // its token is still held for its address
    // The cached token lets the delete go straight to the dead port. Refused there, it could not
    // have arrived, and the flag says so.
    EXPECT_FALSE(TZelvanApi::DeleteRequest("127.0.0.1", port, "2613", 3, error));
    EXPECT_EQ(error, QStringLiteral("خطأ حذف الطلب (0)\n") + refused);
    EXPECT_FALSE(TZelvanApi::LastChangeMayHaveArrived());
}

TEST_F(ZelvanApi, PasswordAndCompletedByArriveExactlyAsTyped) {
    // A quote, a backslash, a newline and Arabic text must survive JSON escaping in both the login
    // and the status change.
    const QString password = QStringLiteral("a\"b\\c\nd كلمة");
    TServer server(password.toStdString());
    server.SetFallback({200, R"({"success":true})"});
    QString error;
    EXPECT_TRUE(TZelvanApi::UpdateRequestStatus(server.HostQ(), server.Port(), password, 7,
                                                "completed", QStringLiteral("أمانة \"المدير\"\\"),
                                                error))
        << error.toStdString();
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(Member(requests[0].Body, "password"), password.toStdString());
    EXPECT_EQ(requests[1].Target, "/api/certificates/requests/update-status");
    // The exact body also fixes the member order: id, then status, then completed_by.
    EXPECT_EQ(requests[1].Body, std::string(R"({"id":7,"status":"completed","completed_by":)") +
                                    R"("أمانة \"المدير\"\\"})");
}

// The queued 401 answers the first count request. The API logs in again, retries once with token
// 2, and keeps that token for the next call.
TEST_F(ZelvanApi, RetriesOnceAfterARefusedToken) {
    TServer server;
    server.Queue(401, "");
    server.Queue(200, R"({"pending":2,"completed":3,"total":5,"max_id":9,"new_count":1})");
    const TCounts c = Counts(server);
    EXPECT_TRUE(c.Ok);
    EXPECT_TRUE(c.Error.isEmpty());
    EXPECT_EQ(c.Pending, 2);
    EXPECT_EQ(c.Completed, 3);
    EXPECT_EQ(c.Total, 5);
    EXPECT_EQ(c.MaxID, 9);
    EXPECT_EQ(c.NewCount, 1);
    EXPECT_EQ(server.Logins(), 2);
    EXPECT_EQ(server.LastAuthorization(CountPath), server.Bearer(2));
    server.Queue(200, "{}");
    EXPECT_TRUE(Counts(server).Ok);
    EXPECT_EQ(server.Logins(), 2) << "the new token stays cached";
}

// The fallback 401 answers only the count route, since TServer's login route still grants tokens:
// login, count, retry login, count.
TEST_F(ZelvanApi, RefusedTokenAndFailingLoginGiveThe401Message) {
    TServer server;
    server.SetFallback({401, ""});
    EXPECT_TRUE(Counts(server).Ok == false);
    // Login succeeds, request 401, retry login succeeds, request 401 again: four exchanges.
    EXPECT_EQ(server.Requests().size(), 4u);
    EXPECT_EQ(Counts(server).Error, Unauthorized);

    TServer other;
    other.Queue(401, "");
    // The login being handled is already recorded when this runs, so Logins() is 1 for the first
    // login. The retry login is refused, and only three exchanges take place.
    other.Route("/api/login", [&other](const auto&) {
        return other.Logins() == 1 ? TScriptedServer::TReply{200, R"({"token":"x"})"}
                                   : TScriptedServer::TReply{401, ""};
    });
    const TCounts c = Counts(other);
    EXPECT_FALSE(c.Ok);
    EXPECT_EQ(c.Error, Unauthorized) << "replaces the retry login's own message";
    EXPECT_EQ(other.Requests().size(), 3u);
}

TEST_F(ZelvanApi, CountsReplies) {
    TServer server;
    server.Queue(200, R"({"pending":3})");
    TCounts c = Counts(server, "2613", 41);
    EXPECT_TRUE(c.Ok);
    EXPECT_EQ(c.Pending, 3);
    // The expected sum is 0, with the four counts missing from the reply, rather than the -4 their
    // defaults would give.
    EXPECT_EQ(c.Completed + c.Total + c.MaxID + c.NewCount, 0);
    // The last seen ID goes in the query as last_id.
    EXPECT_EQ(server.Requests().back().Target, "/api/certificates/requests/count?last_id=41");

    // A 2xx reply that is not JSON still succeeds, with the counts at 0.
    server.Queue(200, "not json");
    c = Counts(server);
    EXPECT_TRUE(c.Ok);
    EXPECT_EQ(c.Pending, 0);

    server.Queue(500, R"({"pending":3})");
    c = Counts(server);
    EXPECT_FALSE(c.Ok);
    EXPECT_EQ(c.Error, QStringLiteral("خطأ اتصال (500)"));
    EXPECT_EQ(c.Pending, 0);

    server.Queue(300, R"({"pending":3})");
    EXPECT_FALSE(Counts(server).Ok) << "only a 2xx status is a success";

    // A byte order mark before the reply, and one odd number, leave the rest readable.
    server.Queue(200, "\xEF\xBB\xBF{\"pending\":4,\"completed\":1e400,\"total\":9}");
    c = Counts(server);
    EXPECT_TRUE(c.Ok);
    EXPECT_EQ(c.Pending, 4);
    EXPECT_EQ(c.Completed, 0);
    EXPECT_EQ(c.Total, 9);
}

TEST_F(ZelvanApi, EveryOperationReadsAMarkedReplyAlike) {
    TServer server;
    server.Route("/api/login", [](const auto&) {
        return TScriptedServer::TReply(200, "\xEF\xBB\xBF{\"token\":\"t\"}");
    });
    // The login has its own route, so the queued replies go in order to the list and then to the
    // status change. The oversized number in the list item does not stop its id from being read.
    server.Queue(200, "\xEF\xBB\xBF[{\"id\":3,\"x\":1e999}]");
    server.Queue(200, "\xEF\xBB\xBF{\"success\":false,\"error\":\"لا\"}");
    TCertRequestList list;
    QString error;
    EXPECT_TRUE(TZelvanApi::GetRequests(server.HostQ(), server.Port(), "p", "all", list, error));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].ID, 3);
    EXPECT_FALSE(TZelvanApi::UpdateRequestStatus(server.HostQ(), server.Port(), "p", 3, "completed",
                                                 "x", error))
        << "a refusal behind a mark is still a refusal";
    EXPECT_EQ(error, QStringLiteral("لا"));
}

TEST_F(ZelvanApi, AServerThatStopsAnsweringWhileATokenIsHeld) {
    auto server = std::make_unique<TServer>();
    server->SetFallback({200, "{}"});
    const int port = server->Port();
    EXPECT_TRUE(Counts(*server).Ok);
    server.reset();
    TCounts c;
    EXPECT_FALSE(TZelvanApi::GetRequestsCount("127.0.0.1", port, "2613", 0, c.Pending, c.Completed,
                                              c.Total, c.MaxID, c.NewCount, c.Error));
    // A server gone while its token is cached gives the count error with code 0 and a cause on the
    // next line.
    EXPECT_TRUE(c.Error.startsWith(QStringLiteral("خطأ اتصال (0)\n")));
}

TEST_F(ZelvanApi, ListRepliesAndStatusPaths) {
    TServer server;
    server.SetFallback({200, "[]"});
    const struct {
        QString Status;
        const char* Target;
    } paths[] = {{"", ListPath},
                 {"all", ListPath},
                 {"All", "/api/certificates/requests?status=All"},
                 {" pending \t", "/api/certificates/requests?status=pending"},
                 {"completed", "/api/certificates/requests?status=completed"}};
    for (const auto& p : paths) {
        // The list starts with three records to show that each call empties it.
        TCertRequestList list(3);
        QString error;
        EXPECT_TRUE(
            TZelvanApi::GetRequests(server.HostQ(), server.Port(), "2613", p.Status, list, error));
        EXPECT_TRUE(list.empty());
        EXPECT_EQ(server.Requests().back().Target, p.Target);
    }

    TCertRequestList list;
    QString error;
    server.Queue(200, R"({"items":[{"id":1}]})");
    EXPECT_TRUE(TZelvanApi::GetRequests(server.HostQ(), server.Port(), "2613", "all", list, error));
    EXPECT_TRUE(list.empty()) << "an object wrapping an array is no list";

    // An array element that is not an object still gives a record, with ID 0.
    server.Queue(200, R"([5,{"id":4,"student_name":"ن"}])");
    EXPECT_TRUE(TZelvanApi::GetRequests(server.HostQ(), server.Port(), "2613", "all", list, error));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].ID, 0);
    EXPECT_EQ(list[1].ID, 4);
    EXPECT_EQ(list[1].StudentName, QStringLiteral("ن"));

    server.Queue(503, "[]");
    EXPECT_FALSE(
        TZelvanApi::GetRequests(server.HostQ(), server.Port(), "2613", "all", list, error));
    EXPECT_EQ(error, QStringLiteral("خطأ جلب الطلبات (503)"));
    EXPECT_TRUE(list.empty()) << "the caller's list is emptied also when the call fails";
}

TEST_F(ZelvanApi, StatusChangeAndDeletionReplies) {
    TServer server;
    // success counts as true, "true" or 1, and any reply other than a 2xx status fails with the
    // code message. A refusal's error is given as text even when it is a number; with no error
    // member it stays empty. Starting each error at "stale" shows that success leaves it empty.
    const struct {
        int Status;
        const char* Body;
        bool Ok;
        QString Error;
    } cases[] = {
        {200, R"({"success":true})", true, ""},
        {200, R"({"success":false,"error":"X"})", false, "X"},
        {200, R"({"success":false,"error":12})", false, "12"},
        {200, "{}", false, ""},
        {200, R"({"success":"true"})", true, ""},
        {200, R"({"success":1})", true, ""},
        {200, R"({"success":"yes","error":"no"})", false, "no"},
        {200, R"([{"success":false}])", true, ""},
        {204, "", true, ""},
        {500, "{}", false, QStringLiteral("خطأ تحديث الحالة (500)")},
    };
    for (const auto& c : cases) {
        server.Queue(c.Status, c.Body);
        QString error = "stale";
        EXPECT_EQ(TZelvanApi::UpdateRequestStatus(server.HostQ(), server.Port(), "2613", 3,
                                                  "pending", QStringLiteral("أمانة المدير"), error),
                  c.Ok)
            << c.Body;
        EXPECT_EQ(error, c.Error) << c.Body;
    }

    QString error;
    server.Queue(500, "");
    EXPECT_FALSE(TZelvanApi::DeleteRequest(server.HostQ(), server.Port(), "2613", 12, error));
    EXPECT_EQ(error, QStringLiteral("خطأ حذف الطلب (500)"));
    // A deletion sends only the ID.
    EXPECT_EQ(server.Requests().back().Body, R"({"id":12})");
    server.Queue(200, R"({"success":false,"error":"غير موجود"})");
    EXPECT_FALSE(TZelvanApi::DeleteRequest(server.HostQ(), server.Port(), "2613", 12, error));
    EXPECT_EQ(error, QStringLiteral("غير موجود"));
}

TEST_F(ZelvanApi, NoRequestIsSentWithoutAToken) {
    TServer server("secret");
    TCertRequestList list;
    QString error;
    EXPECT_FALSE(
        TZelvanApi::GetRequests(server.HostQ(), server.Port(), "2613", "all", list, error));
    EXPECT_EQ(error, WrongPassword);
    // After the refused login, no request follows it.
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(ZelvanApi, AReplyThatIsNotUtf8EndsTheOperationWithAnError) {
    TServer server;
    // 0xC3 followed by '(' is not a valid UTF-8 sequence, and the API throws EZelvanError instead
    // of returning false.
    server.Queue(200, "[\"\xc3\x28\"]");
    TCertRequestList list;
    QString error;
    EXPECT_THROW(TZelvanApi::GetRequests(server.HostQ(), server.Port(), "2613", "all", list, error),
                 EZelvanError);
}

// The waits after refusals: the base, doubled after each further one, never over five minutes;
// another server or password, and a success, start afresh.
TEST(LoginBackOff, ARefusedPasswordWaitsLongerAfterEachRefusal) {
    using namespace std::chrono_literals;
    // Trace with base 10 s. The first refusal at 0 blocks until 10, and the next ones wait 20, 40,
    // 80 and 160, ending at 310. The one at 310 would wait 320 but is held to 300, until 610, and
    // so is the next, until 910. Key b's refusals do not block a. Clear at 921 resets b, so its
    // refusal at 922 waits the base 10 again, until 932.
    const auto start = TLoginBackOff::TClock::time_point{} + 1h;
    const struct {
        const char* Step;  // "refused", "cleared" or "asked"
        const char* Key;
        std::chrono::seconds At;
        bool Refused;  // for "asked": whether the refusal is given again
    } steps[] = {
        {"asked", "a", 0s, false},     {"refused", "a", 0s, false},   {"asked", "a", 9s, true},
        {"asked", "b", 9s, false},     {"asked", "a", 10s, false},    {"refused", "a", 10s, false},
        {"asked", "a", 29s, true},     {"asked", "a", 30s, false},    {"refused", "a", 30s, false},
        {"asked", "a", 69s, true},     {"asked", "a", 70s, false},    {"refused", "a", 70s, false},
        {"refused", "a", 150s, false}, {"refused", "a", 310s, false}, {"asked", "a", 609s, true},
        {"asked", "a", 610s, false},   {"refused", "a", 610s, false}, {"asked", "a", 909s, true},
        {"refused", "b", 910s, false}, {"asked", "a", 910s, false},   {"asked", "b", 919s, true},
        {"asked", "b", 920s, false},   {"refused", "b", 920s, false}, {"cleared", "b", 921s, false},
        {"asked", "b", 922s, false},   {"refused", "b", 922s, false}, {"asked", "b", 931s, true},
    };
    TLoginBackOff backOff;
    backOff.SetBase(10s);
    for (const auto& s : steps) {
        const std::string step = s.Step;
        const auto now = start + s.At;
        // The lambda turns the wait into the refusal's text; the test only checks whether a
        // refusal is given.
        if (step == "refused")
            backOff.Refused(
                s.Key, [](auto AWait) { return QString::number(AWait.count()); }, now);
        else if (step == "cleared")
            backOff.Clear();
        else
            EXPECT_EQ(backOff.Refusal(s.Key, now).has_value(), s.Refused)
                << s.Key << " at " << s.At.count();
    }
}

// A wrong password is tried once, not at every request of every cycle; the connection test asks
// the server all the same, and a server that asks for fewer tries is heard in its own words.
TEST_F(ZelvanApi, ARefusedPasswordIsNotOfferedAgainAtEveryRequest) {
    TServer server;
    server.SetFallback({200, "{}"});
    // Three cycles of count and list with the wrong password reach the server once. The remaining
    // five calls are refused locally with the same message.
    for (int cycle = 0; cycle < 3; ++cycle) {
        EXPECT_EQ(Counts(server, "wrong").Error, WrongPassword);
        TCertRequestList list;
        QString error;
        EXPECT_FALSE(TZelvanApi::GetRequests(server.HostQ(), server.Port(), "wrong", "pending",
                                             list, error));
        EXPECT_EQ(error, WrongPassword);
    }
    EXPECT_EQ(server.Logins(), 1);
    EXPECT_TRUE(Counts(server).Ok) << "another password is asked at once";
    QString error;
    // The connection test logs in despite the recorded refusal, and its own refusal then holds
    // back the next count.
    EXPECT_FALSE(TZelvanApi::TestConnection(server.HostQ(), server.Port(), "wrong", error));
    EXPECT_EQ(server.Logins(), 3);
    EXPECT_FALSE(Counts(server, "wrong").Ok);
    EXPECT_EQ(server.Logins(), 3) << "the connection test's refusal waits too";
    TZelvanApi::ForgetRefusedLogins();  // new settings saved
    EXPECT_FALSE(Counts(server, "wrong").Ok);
    EXPECT_EQ(server.Logins(), 4) << "asked again at once";

    // A 429 at login gives the server's error text, or a fixed text when the body is empty. A line
    // after it says when the next try will be.
    for (const auto& [body, said] :
         {std::pair{R"({"success":false,"error":"انتظر قليلاً"})", "انتظر قليلاً\n"},
          std::pair{"", "رفض السيرفر الدخول مؤقتاً بعد محاولات كثيرة.\n"}}) {
        TScriptedServer busy;
        busy.Route("/api/login", [body = std::string(body)](const auto&) {
            return TScriptedServer::TReply{429, body};
        });
        EXPECT_FALSE(TZelvanApi::TestConnection("127.0.0.1", busy.Port(), "p", error));
        EXPECT_TRUE(error.startsWith(QString::fromUtf8(said)) && error.contains(u"ستُعاد المحاولة"))
            << error.toStdString();
        TCounts again;
        EXPECT_FALSE(TZelvanApi::GetRequestsCount("127.0.0.1", busy.Port(), "p", 0, again.Pending,
                                                  again.Completed, again.Total, again.MaxID,
                                                  again.NewCount, again.Error));
        // The count after the 429 waits, so the login route sees only the connection test.
        EXPECT_EQ(busy.CountRequests("/api/login"), 1);
    }
}

// What the server sets as a cookie is sent back for the rest of the run, by every thread's
// exchanges (a worker keeping its connection, and any other), as the system's HTTP layer does.
TEST_F(ZelvanApi, TheServersCookiesGoBackFromEveryThread) {
    TServer server;
    server.Route("/api/login", [&server](const auto&) {
        // The cookie value carries the port, so a cookie from another test's server cannot satisfy
        // this one.
        TScriptedServer::TReply reply(200, R"({"token":"t"})");
        reply.Headers.emplace(
            "Set-Cookie", "kestaro-test=" + std::to_string(server.Port()) + "; Path=/; HttpOnly");
        return reply;
    });
    // Any count request without the cookie gets 403, so a passing count proves the cookie was
    // sent.
    server.Route(CountPath, [&server](const auto& ARequest) {
        const bool carried =
            ARequest.Header("Cookie").find("kestaro-test=" + std::to_string(server.Port())) !=
            std::string::npos;
        return carried ? TScriptedServer::TReply(200, R"({"pending":1})")
                       : TScriptedServer::TReply(403, "");
    });
    EXPECT_TRUE(Counts(server).Ok) << "on the thread that logged in";
    std::vector<std::thread> threads;
    std::atomic<int> reached = 0;
    // One thread holds kept connections for its exchanges and one does not; both must carry the
    // cookie and reuse the cached token.
    for (const bool keeps : {true, false})
        threads.emplace_back([&, keeps] {
            std::optional<THttpTransport::TKeptConnections> kept;
            if (keeps) kept.emplace();
            reached += Counts(server).Ok ? 1 : 0;
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(reached, 2) << "from the other threads";
    // One login across all three threads shows the cached token is shared between them.
    EXPECT_EQ(server.Logins(), 1);
    // Gone again, so that no other test's server is sent it.
    server.Route("/bye", [](const auto&) {
        TScriptedServer::TReply reply(200, "");
        // Max-Age=0 expires the cookie for the rest of the run.
        reply.Headers.emplace("Set-Cookie", "kestaro-test=; Path=/; Max-Age=0");
        return reply;
    });
    THttpTransport::Get(server.Url("/bye"), "");
}
