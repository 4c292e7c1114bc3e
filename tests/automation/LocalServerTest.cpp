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
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vorpin::test {
namespace {

using automation::isLoopbackHost;
using automation::LocalServer;
using automation::LocalServerOptions;
using namespace std::chrono_literals;

// The server's clock, moved by hand so that a publish can be made old at once.
struct ManualClock {
    // Atomic because the server's threads call now() while the test thread moves the offset.
    std::atomic<std::chrono::steady_clock::duration> offset{};
    std::chrono::steady_clock::time_point base = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point now() const { return base + offset.load(); }
};

// A status of 0 with an empty body means the client got no response at all.
struct Answer {
    int status = 0;
    std::string body;
    httplib::Headers headers;
};

class LocalServerTest : public ::testing::Test {
protected:
    ManualClock clock;
    std::unique_ptr<LocalServer> server;
    // Each (id, action, args) the command handler received. The handler runs from the GUI thread's
    // queued calls, so entries only appear while waitUntil is pumping events.
    std::vector<std::tuple<QString, QString, QJsonValue>> forwarded;
    std::mutex logMutex;
    QStringList logged;

    // Replaces 8787 with 0 so the OS picks a free port, and always installs the manual clock,
    // overriding any now a caller set. It returns only once a port is bound, so send() can read
    // boundPort.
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
            // A 5 ms cap keeps the loop polling done() instead of blocking in the event loop.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }

    // Runs the request on its own thread, so the test thread stays free to pump the GUI events
    // that forward commands. The 20 s read timeout is longer than waitUntil's 15 s, so the wait
    // gives up first.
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
            // No response, for example a connection the server closed, becomes the default Answer
            // with status 0.
            return result ? Answer{result->status, result->body, result->headers} : Answer{};
        });
    }

    // Blocks by pumping events until the request's future is ready, failing the test after 15 s.
    Answer call(std::string method, std::string path, std::string body = {}) {
        auto pending = send(std::move(method), std::move(path), std::move(body));
        if (!waitUntil([&] { return pending.wait_for(0s) == std::future_status::ready; })) {
            ADD_FAILURE() << method << " " << path << ": no answer";
            server.reset(); // closes the connection, so the client's thread ends now, not at its read timeout
            return {};
        }
        return pending.get();
    }

    // Builds the JSON by concatenation, with args inserted as raw JSON text. For example,
    // ("abc_secret", "set_brightness", {"value":40}) gives
    // {"token":"abc_secret","action":"set_brightness","args":{"value":40}}.
    std::string commandBody(const char* token, const char* action, const char* args = nullptr) {
        std::string body = std::string(R"({"token":")") + token + R"(","action":")" + action + "\"";
        if (args)
            body += std::string(R"(,"args":)") + args;
        return body + "}";
    }
};

// A raw connection to the server, for clients that misbehave below the HTTP client's level.
class RawClient {
public:
    explicit RawClient(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        const timeval limit{5, 0}; // a test never waits forever on a read
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    ~RawClient() { ::close(fd_); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return connected_; }
    // MSG_NOSIGNAL turns a write to a closed socket into an error instead of a SIGPIPE that would
    // end the test process. Returns false on an error or when nothing was sent.
    bool send(std::string_view bytes) { return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) > 0; }
    // Everything until the server closes (or 5 s pass); "(timeout)" when nothing ended it.
    std::string readToEnd() {
        std::string all;
        char piece[4096];
        for (;;) {
            // 0 means the server closed the connection. A negative return means the receive
            // timeout passed or another error occurred.
            const ssize_t n = ::recv(fd_, piece, sizeof piece, 0);
            if (n == 0)
                return all;
            if (n < 0)
                return all + "(timeout)";
            all.append(piece, static_cast<std::size_t>(n));
        }
    }

private:
    int fd_;
    bool connected_ = false;
};

// Sends a request one byte at a time, a byte every 100 ms, for 10 s at most, until told to stop
// or the server closes the connection; each byte arrives well within any read time-out.
class SlowDripClient {
public:
    // The request is about 250 bytes and at most 100 are sent, so i % size never wraps and the
    // head never completes. The server never sees a whole request, only a steady trickle.
    explicit SlowDripClient(int port) : raw_(port) {
        thread_ = std::thread([this] {
            const std::string request = "GET /state HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: " + std::string(200, 'x');
            for (std::size_t i = 0; i < 100 && !stop_ && raw_.send(request.substr(i % request.size(), 1)); ++i) {
                ++sent_;
                std::this_thread::sleep_for(100ms);
            }
            // True only when the loop ended early without a stop request, which means a send
            // failed because the server closed the connection.
            closedByServer_ = !stop_ && sent_ < 100;
        });
    }
    // Sets stop and joins, waiting at most one 100 ms sleep for the thread to finish.
    ~SlowDripClient() {
        stop_ = true;
        thread_.join();
    }
    int sent() const { return sent_; }
    bool closedByServer() const { return closedByServer_; }

private:
    RawClient raw_;
    std::atomic<bool> stop_{false};
    std::atomic<int> sent_{0};
    std::atomic<bool> closedByServer_{false};
    std::thread thread_;
};

// The /state answer before any publishState: offline, remote off, no timestamp and no state.
const std::string NEVER_PUBLISHED = R"({"online":false,"remote_enabled":false,"updated_at":null,"state":null})";

// Every answer carries the CORS headers, including 204, 401, 404 and 413. Unknown paths and
// methods get 404, and any OPTIONS gets 204.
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
    // Five calls: the two GET /state requests and the three POST /command requests, counted
    // although all three were then refused for the token or the size.
    EXPECT_EQ(server->callCount(), 5u) << "GET /state and POST /command count, before any check";
    // No request passed the token check, so nothing reached the handler.
    EXPECT_TRUE(forwarded.empty());
}

// The token must match exactly: missing, non-string, empty, one character short, one extra or
// different in case all give 401. With the right token, a missing, empty or non-string action
// gives 400.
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
    // With no token configured, even an empty token in the request is refused.
    server->configure(QString());
    EXPECT_EQ(call("POST", "/command", commandBody("", "start")).status, 401) << "an empty token refuses all";
    EXPECT_TRUE(forwarded.empty());
}

// The shown bounds are that 9999 ms after a publish the state is still online, and after 12 s it
// is offline with state null but updated_at kept. A disabled publish reads offline with
// remote_enabled false. An enabled publish with null state and an empty timestamp reads offline
// with updated_at null.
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

// Each publish is served with its own timestamp, even when the state equals the previous one, and
// going back to an earlier state serves that state again.
TEST_F(LocalServerTest, EachPublishIsServedAsSentWhenTheSameStateRepeats) {
    start();
    const QJsonObject warm{{"temperature", 400}};
    const auto served = [](const char* state, const char* at) {
        return std::string(R"({"online":true,"remote_enabled":true,"updated_at":")") + at + R"(","state":)" + state +
               "}";
    };
    const std::vector<std::tuple<QJsonValue, const char*, const char*>> publishes = {
        {warm, "t1", R"({"temperature":400})"},
        {warm, "t2", R"({"temperature":400})"},
        {QJsonObject{{"temperature", 402}}, "t3", R"({"temperature":402})"},
        {warm, "t4", R"({"temperature":400})"},
    };
    for (const auto& [state, at, text] : publishes) {
        server->publishState(true, state, QString::fromLatin1(at));
        EXPECT_EQ(call("GET", "/state").body, served(text, at)) << at;
    }
}

// The 300 ms commandWait keeps the later unanswered stop short. The two commands are answered in
// the reverse order of their actions, to show each request receives the result for its own id.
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
    // One of the two commands was sent without args, and the handler receives null for it.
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
    // The stop took id c3 and has already had its 504. Answering it late, and answering the
    // never-issued c99, must leave the server serving.
    server->commandResult(QStringLiteral("c3"), QJsonObject{{"ok", true}});
    server->commandResult(QStringLiteral("c99"), QJsonObject{{"ok", true}});
    EXPECT_EQ(call("GET", "/state").status, 200);
}

// With one command allowed to wait, a second is answered 503 at once. A read is also answered
// while the first still waits, and both come back in under 2 s although the wait is 5 s.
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
    // Atomic because the injected wait runs on a server thread.
    std::atomic<long long> waitedMs{0};
    LocalServerOptions options;
    // Returning false at once sends the server down its timeout path without real waiting, and
    // records the limit it was given.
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
    // With commandWait unset, the limit passed to the wait is 6000 ms.
    EXPECT_EQ(waitedMs, 6000) << "six seconds unless configured otherwise";
    ASSERT_TRUE(waitUntil([&] { return forwarded.size() == 1; }));
    server->commandResult(std::get<0>(forwarded[0]), QJsonObject{{"ok", true}}); // nobody waits for it now
    EXPECT_EQ(call("GET", "/state").status, 200);
}

// At least three bytes have arrived, so the connection is active mid-request when the server is
// destroyed. Shutdown must not wait for that request to finish.
TEST_F(LocalServerTest, QuitEndsWithinTwoSecondsWhileASlowClientIsConnected) {
    start();
    const SlowDripClient client(server->boundPort());
    ASSERT_TRUE(waitUntil([&] { return client.sent() >= 3; }));
    const auto started = std::chrono::steady_clock::now();
    server.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
}

// Bytes arrive every 100 ms, so no single read times out; only the 500 ms deadline on the whole
// request can close the connection.
TEST_F(LocalServerTest, ARequestThatKeepsDrippingIsCutAtItsDeadline) {
    LocalServerOptions options;
    options.connections.requestDeadline = 500ms;
    start(options);
    const auto started = std::chrono::steady_clock::now();
    const SlowDripClient client(server->boundPort());
    ASSERT_TRUE(waitUntil([&] { return client.closedByServer(); }));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    EXPECT_EQ(call("GET", "/state").status, 200) << "others are still served";
}

TEST_F(LocalServerTest, ConnectionsBeyondTheCapAreClosedAtOnce) {
    LocalServerOptions options;
    options.connections.maxConnections = 2;
    start(options);
    {
        // Each of the two sends an unfinished request line, so both connections stay open and hold
        // their places.
        RawClient first(server->boundPort());
        RawClient second(server->boundPort());
        ASSERT_TRUE(first.send("GET /state HTTP/1.1\r\n") && second.send("GET /state HTTP/1.1\r\n"));
        // Both are being served once the server holds them: only then is a third one extra.
        bool refused = false;
        // Retries because the server may not yet hold the first two connections when a third
        // arrives. Until it does, the third is served normally and the loop tries again.
        for (int attempt = 0; attempt < 100 && !refused; ++attempt) {
            RawClient third(server->boundPort());
            ASSERT_TRUE(third.connected());
            third.send("GET /state HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
            const std::string answer = third.readToEnd();
            refused = answer.starts_with("HTTP/1.1 503");
            if (refused) {
                EXPECT_TRUE(answer.ends_with(R"({"error":"too many connections; try again in a moment"})")) << answer;
            }
        }
        EXPECT_TRUE(refused);
    }
    // Once the two have gone, their places are free again.
    Answer after;
    // Retries because freeing the two places happens after the sockets close on the client side.
    for (int attempt = 0; attempt < 100 && after.status != 200; ++attempt)
        after = call("GET", "/state");
    EXPECT_EQ(after.status, 200);
}

// The client adds four headers itself, so 58 extra headers pass with 62 in total and 64 fail with
// 68. By size, 20 values of 700 bytes pass, 30 of 600 fail, one of 8000 passes, and one of 9 KiB
// fails.
TEST_F(LocalServerTest, HeadsOverTheLimitsGet431) {
    start();
    const auto withHeaders = [this](int count, std::size_t valueSize) {
        auto pending = std::async(std::launch::async, [port = server->boundPort(), count, valueSize] {
            httplib::Client client("127.0.0.1", port);
            httplib::Headers headers;
            for (int i = 0; i < count; ++i)
                headers.emplace("X-Extra-" + std::to_string(i), std::string(valueSize, 'v'));
            const auto result = client.Get("/state", headers);
            return result ? Answer{result->status, result->body, result->headers} : Answer{};
        });
        if (!waitUntil([&] { return pending.wait_for(0s) == std::future_status::ready; }))
            ADD_FAILURE() << "no answer";
        return pending.get();
    };
    // The client adds Host, Accept, User-Agent and Connection itself.
    const struct {
        int headers;
        std::size_t valueSize;
        int status;
    } cases[] = {{10, 10, 200},  {58, 10, 200},  {64, 10, 431},      {1000, 10, 431},      {20, 700, 200},
                 {30, 600, 431}, {1, 8000, 200}, {1, 9 * 1024, 431}, {1, 1024 * 1024, 431}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.headers) + " headers of " + std::to_string(c.valueSize));
        const Answer a = withHeaders(c.headers, c.valueSize);
        EXPECT_EQ(a.status, c.status);
        if (c.status == 431) {
            EXPECT_EQ(a.body, R"({"error":"request header fields too large"})");
            // The 431 answer still carries the CORS header.
            EXPECT_EQ(a.headers.find("Access-Control-Allow-Origin")->second, "*");
        }
    }
}

TEST(LocalServerHost, OnlyLoopbackNamesAreServed) {
    const struct {
        const char* host;
        bool served;
    } cases[] = {
        {"127.0.0.1", true},
        {"127.0.0.1:8787", true},
        {"localhost", true},
        {"LocalHost:8787", true},
        {"[::1]", true},
        {"[::1]:8787", true},
        {"", false},
        {"evil.example", false},
        {"evil.example:8787", false},
        {"127.0.0.2", false},
        {"127.0.0.1.nip.io", false},
        {"localhost.evil.example", false},
        {"localhost.", false},
        {"127.0.0.1:", false},
        {"127.0.0.1:87a", false},
        {"127.0.0.1:123456", false},
        {"[::1]x", false},
        {"[::2]:8787", false},
        {"0.0.0.0:8787", false},
        {"127.0.0.1:8787:8787", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isLoopbackHost(c.host), c.served) << c.host;
}

// A foreign Host is refused with 403 on GET and OPTIONS alike. A foreign Origin with a loopback
// Host is still served with "*", so only the Host name decides. Only that one served GET is
// counted.
TEST_F(LocalServerTest, AForeignHostIsRefusedOnEveryPathAndTheOpenStateAnswerStays) {
    start();
    const auto withHost = [this](const char* method, const char* host) {
        auto pending = std::async(std::launch::async, [port = server->boundPort(), method, host] {
            httplib::Client client("127.0.0.1", port);
            httplib::Request request;
            request.method = method;
            request.path = "/state";
            request.set_header("Host", host);
            request.set_header("Origin", "http://evil.example");
            const auto result = client.send(request);
            return result ? Answer{result->status, result->body, result->headers} : Answer{};
        });
        if (!waitUntil([&] { return pending.wait_for(0s) == std::future_status::ready; }))
            ADD_FAILURE() << "no answer";
        return pending.get();
    };
    for (const char* method : {"GET", "OPTIONS"}) {
        const Answer refused = withHost(method, "rebound.evil.example:8787");
        EXPECT_EQ(refused.status, 403) << method;
        EXPECT_EQ(refused.body, R"({"error":"only 127.0.0.1, localhost and [::1] are served"})");
    }
    // Overlays on any origin still read the state, as long as they ask the loopback by name.
    const Answer open = withHost("GET", "localhost:8787");
    EXPECT_EQ(open.status, 200);
    EXPECT_EQ(open.headers.find("Access-Control-Allow-Origin")->second, "*");
    EXPECT_EQ(server->callCount(), 1u) << "a refused host is not a call";
}

// The second server cannot bind the taken port: it logs the error, retries every 50 ms and keeps
// boundPort at 0. Waiting for two log lines shows it tried again after the first failure.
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
