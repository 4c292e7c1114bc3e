// The local control server over real loopback HTTP.
#include "automation/LocalServer.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <future>
#include <mutex>

namespace vorpin::test {
namespace {

using automation::LocalServer;
using automation::LocalServerOptions;
using namespace std::chrono_literals;

// The server's clock, moved by hand so that a publish can be made old at once.
struct ManualClock {
    std::atomic<std::chrono::steady_clock::duration> offset{};
    std::chrono::steady_clock::time_point base = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point now() const { return base + offset.load(); }
};

struct Answer {
    int status = 0;
    std::string body;
    httplib::Headers headers;
};

class LocalServerTest : public ::testing::Test {
protected:
    ManualClock clock;
    std::unique_ptr<LocalServer> server;
    std::vector<std::tuple<QString, QString, QJsonValue>> forwarded;
    std::mutex logMutex;
    QStringList logged;

    void start(LocalServerOptions options = {}) {
        options.port = options.port == 8787 ? 0 : options.port;
        if (!options.log)
            options.log = [this](const QString& line) {
                const std::lock_guard lock(logMutex);
                logged << line;
            };
        options.now = [this] { return clock.now(); };
        server = std::make_unique<LocalServer>(std::move(options));
        server->setCommandHandler([this](const QString& id, const QString& action, const QJsonValue& args) {
            forwarded.emplace_back(id, action, args);
        });
        server->start();
        if (!waitUntil([this] { return server->boundPort() != 0; }))
            ADD_FAILURE() << "the server never bound its port";
    }

    // Runs the GUI thread's queued calls (forwarded commands) until done() holds; false when
    // that takes longer than 15 s. Callers assert on it where they stand.
    [[nodiscard]] static bool waitUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 15s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }

    std::future<Answer> send(std::string method, std::string path, std::string body = {}) {
        const int port = server->boundPort();
        return std::async(std::launch::async, [port, method, path, body] {
            httplib::Client client("127.0.0.1", port);
            client.set_read_timeout(20, 0);
            httplib::Request request;
            request.method = method;
            request.path = path;
            request.body = body;
            if (!body.empty())
                request.set_header("Content-Type", "application/json");
            const httplib::Result result = client.send(request);
            return result ? Answer{result->status, result->body, result->headers} : Answer{};
        });
    }

    Answer call(std::string method, std::string path, std::string body = {}) {
        auto pending = send(std::move(method), std::move(path), std::move(body));
        if (!waitUntil([&] { return pending.wait_for(0s) == std::future_status::ready; })) {
            ADD_FAILURE() << method << " " << path << ": no answer";
            server.reset(); // closes the connection, so the client's thread ends now, not at its read timeout
            return {};
        }
        return pending.get();
    }

    std::string commandBody(const char* token, const char* action, const char* args = nullptr) {
        std::string body = std::string(R"({"token":")") + token + R"(","action":")" + action + "\"";
        if (args)
            body += std::string(R"(,"args":)") + args;
        return body + "}";
    }
};

const std::string NEVER_PUBLISHED = R"({"online":false,"remote_enabled":false,"updated_at":null,"state":null})";

TEST_F(LocalServerTest, RoutesStatusesAndHeaders) {
    start();
    const struct {
        const char* method;
        const char* path;
        std::string body;
        int status;
        std::string answer;
    } cases[] = {
        {"GET", "/state", "", 200, NEVER_PUBLISHED},
        {"GET", "/state?local=1", "", 200, NEVER_PUBLISHED},
        {"OPTIONS", "/no/such/path", "", 204, ""},
        {"OPTIONS", "/command", "", 204, ""},
        {"POST", "/state", "{}", 404, R"({"error":"not found"})"},
        {"GET", "/command", "", 404, R"({"error":"not found"})"},
        {"PUT", "/command", "{}", 404, R"({"error":"not found"})"},
        {"HEAD", "/state", "", 404, ""},
        {"GET", "/", "", 404, R"({"error":"not found"})"},
        {"POST", "/command", R"({"token":"x","action":"start"})", 401, R"({"error":"bad or missing local token"})"},
        {"POST", "/command", "not json", 401, R"({"error":"bad or missing local token"})"},
        {"POST", "/command", std::string(64 * 1024 + 1, 'x'), 413, R"({"error":"request body too large"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.path);
        const Answer a = call(c.method, c.path, c.body);
        EXPECT_EQ(a.status, c.status);
        EXPECT_EQ(a.body, c.answer);
        const auto header = [&a](const char* name) {
            const auto it = a.headers.find(name);
            return it == a.headers.end() ? std::string("(none)") : it->second;
        };
        EXPECT_EQ(header("Access-Control-Allow-Origin"), "*");
        EXPECT_EQ(header("Access-Control-Allow-Headers"), "content-type, x-local-token");
        EXPECT_EQ(header("Access-Control-Allow-Methods"), "GET, POST, OPTIONS");
        EXPECT_EQ(header("Content-Type"), c.status == 204 ? "(none)" : "application/json"); // HEAD: headers only
    }
    EXPECT_EQ(server->callCount(), 5u) << "GET /state and POST /command count, before any check";
    EXPECT_TRUE(forwarded.empty());
}

TEST_F(LocalServerTest, TokenAndActionChecks) {
    start();
    server->configure(QStringLiteral("abc_secret"));
    const struct {
        std::string body;
        int status;
    } cases[] = {
        {R"({"action":"start"})", 401},
        {R"({"token":42,"action":"start"})", 401},
        {R"({"token":"","action":"start"})", 401},
        {R"({"token":"abc_secre","action":"start"})", 401},
        {R"({"token":"abc_secrets","action":"start"})", 401},
        {R"({"token":"ABC_SECRET","action":"start"})", 401},
        {R"({"token":"abc_secret"})", 400},
        {R"({"token":"abc_secret","action":""})", 400},
        {R"({"token":"abc_secret","action":7})", 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const Answer a = call("POST", "/command", c.body);
        EXPECT_EQ(a.status, c.status);
        EXPECT_EQ(a.body, c.status == 401 ? R"({"error":"bad or missing local token"})" : R"({"error":"no action"})");
    }
    server->configure(QString());
    EXPECT_EQ(call("POST", "/command", commandBody("", "start")).status, 401) << "an empty token refuses all";
    EXPECT_TRUE(forwarded.empty());
}

TEST_F(LocalServerTest, PublishedStateAgesOutAfterTenSeconds) {
    start();
    server->publishState(true, QJsonObject{{"connected", true}}, QStringLiteral("2026-12-16T10:00:00.000Z"));
    const std::string online =
        R"({"online":true,"remote_enabled":true,"updated_at":"2026-12-16T10:00:00.000Z","state":{"connected":true}})";
    EXPECT_EQ(call("GET", "/state").body, online);
    clock.offset = 9999ms;
    EXPECT_EQ(call("GET", "/state").body, online) << "nine whole seconds is still current";
    clock.offset = 12s;
    EXPECT_EQ(call("GET", "/state").body,
              R"({"online":false,"remote_enabled":true,"updated_at":"2026-12-16T10:00:00.000Z","state":null})");

    server->publishState(false, QJsonObject{}, QStringLiteral("2026-12-16T10:00:12.000Z"));
    EXPECT_EQ(call("GET", "/state").body,
              R"({"online":false,"remote_enabled":false,"updated_at":"2026-12-16T10:00:12.000Z","state":null})");
    server->publishState(true, QJsonValue::Null, QString());
    EXPECT_EQ(call("GET", "/state").body, R"({"online":false,"remote_enabled":true,"updated_at":null,"state":null})");
}

TEST_F(LocalServerTest, CommandsGetConsecutiveIdsAndTheirOwnAnswers) {
    LocalServerOptions options;
    options.commandWait = 300ms;
    start(options);
    server->configure(QStringLiteral("abc_secret"));
    auto first = send("POST", "/command", commandBody("abc_secret", "start"));
    auto second = send("POST", "/command?x=1", commandBody("abc_secret", "set_brightness", R"({"value":40})"));
    ASSERT_TRUE(waitUntil([&] { return forwarded.size() == 2; }));
    // Two requests at once reach the GUI thread in either order; the ids are the first two.
    QStringList ids{std::get<0>(forwarded[0]), std::get<0>(forwarded[1])};
    ids.sort();
    EXPECT_EQ(ids, (QStringList{QStringLiteral("c1"), QStringLiteral("c2")}));

    // Each request waits for its own id; answer them the other way round.
    const auto idOf = [this](const char* action) {
        for (const auto& [id, name, args] : forwarded)
            if (name == QLatin1String(action))
                return id;
        return QString();
    };
    EXPECT_EQ(std::get<2>(forwarded[0]).isNull() || std::get<2>(forwarded[1]).isNull(), true) << "no args: null";
    server->commandResult(idOf("set_brightness"), QJsonObject{{"ok", true}, {"result", 40}});
    server->commandResult(idOf("start"), QJsonObject{{"ok", false}, {"error", "No rig connected."}});
    ASSERT_TRUE(waitUntil([&] {
        return first.wait_for(0s) == std::future_status::ready && second.wait_for(0s) == std::future_status::ready;
    }));
    const Answer a = first.get();
    const Answer b = second.get();
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(a.body)).object(),
              (QJsonObject{{"ok", false}, {"error", "No rig connected."}}));
    EXPECT_EQ(b.status, 200);
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(b.body)).object(),
              (QJsonObject{{"ok", true}, {"result", 40}}));

    // A late answer reaches nobody; the request already got its 504.
    const Answer late = call("POST", "/command", commandBody("abc_secret", "stop"));
    EXPECT_EQ(late.status, 504);
    server->commandResult(QStringLiteral("c3"), QJsonObject{{"ok", true}});
    server->commandResult(QStringLiteral("c99"), QJsonObject{{"ok", true}});
    EXPECT_EQ(call("GET", "/state").status, 200);
}

TEST_F(LocalServerTest, AWaitingCommandHoldsUpNeitherReadsNorOtherCommandsAndTheWaitingAreBounded) {
    LocalServerOptions options;
    options.maxWaitingCommands = 1;
    options.commandWait = 5s;
    start(options);
    server->configure(QStringLiteral("abc_secret"));
    auto waiting = send("POST", "/command", commandBody("abc_secret", "start"));
    ASSERT_TRUE(waitUntil([&] { return forwarded.size() == 1; }));

    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(call("GET", "/state").status, 200);
    const Answer busy = call("POST", "/command", commandBody("abc_secret", "stop"));
    EXPECT_EQ(busy.status, 503);
    EXPECT_EQ(busy.body, R"({"ok":false,"error":"too many commands are waiting for the rig; try again in a moment"})");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);

    server->commandResult(QStringLiteral("c1"), QJsonObject{{"ok", true}});
    ASSERT_TRUE(waitUntil([&] { return waiting.wait_for(0s) == std::future_status::ready; }));
    EXPECT_EQ(waiting.get().status, 200);
}

// The wait's end is the test's to say: the injected wait reports the time up at once.
TEST_F(LocalServerTest, NoAnswerWithinTheCommandWaitIs504AndALateAnswerIsDropped) {
    std::atomic<long long> waitedMs{0};
    LocalServerOptions options;
    options.waitForAnswer = [&waitedMs](std::future<std::optional<QByteArray>>&, std::chrono::milliseconds limit) {
        waitedMs = limit.count();
        return false;
    };
    start(options);
    server->configure(QStringLiteral("abc_secret"));
    const Answer a = call("POST", "/command", commandBody("abc_secret", "start"));
    EXPECT_EQ(a.status, 504);
    EXPECT_EQ(a.body,
              R"json({"ok":false,"error":"the rig didn't answer (app not running, or the rig isn't connected)"})json");
    EXPECT_EQ(waitedMs, 6000) << "six seconds unless configured otherwise";
    ASSERT_TRUE(waitUntil([&] { return forwarded.size() == 1; }));
    server->commandResult(std::get<0>(forwarded[0]), QJsonObject{{"ok", true}}); // nobody waits for it now
    EXPECT_EQ(call("GET", "/state").status, 200);
}

TEST_F(LocalServerTest, ASecondServerReportsThePortTakenAndKeepsTrying) {
    start();
    std::mutex mutex;
    QStringList lines;
    LocalServerOptions options;
    options.port = server->boundPort();
    options.bindRetry = 50ms;
    options.log = [&](const QString& line) {
        const std::lock_guard lock(mutex);
        lines << line;
    };
    LocalServer second(options);
    second.start();
    ASSERT_TRUE(waitUntil([&] {
        const std::lock_guard lock(mutex);
        return lines.size() >= 2;
    }));
    const std::lock_guard lock(mutex);
    EXPECT_EQ(lines.first(),
              QStringLiteral("local server: could not bind 127.0.0.1:%1: Address already in use").arg(options.port));
    EXPECT_EQ(second.boundPort(), 0);
}

} // namespace
} // namespace vorpin::test
