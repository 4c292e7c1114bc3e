/*
 * Serves the rig state and forwards rig commands over HTTP on the loopback address, using
 * cpp-httplib on a listener thread of its own. The owner's thread calls configure, publishState
 * and commandResult; request threads read the token and published state under their own mutexes. A
 * command request stores a promise under a fresh id in pendingReplies_ and posts the handler call
 * through context_. It then blocks until commandResult fulfils the promise, the wait times out, or
 * stop fails every pending reply. listenLoop builds and binds a new server after each end of
 * listening or failed bind until stop sets stopping_.
 */
#include "automation/LocalServer.h"

#include <QJsonDocument>

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <string_view>
#include <system_error>

#include <netinet/in.h>
#include <sys/socket.h>

namespace vorpin::automation {
namespace {

const char* const JSON_MIME = "application/json";
const char* const NOT_FOUND = R"json({"error":"not found"})json";
const char* const BAD_TOKEN = R"json({"error":"bad or missing local token"})json";
const char* const NO_ACTION = R"json({"error":"no action"})json";
const char* const NO_ANSWER =
    R"json({"ok":false,"error":"the rig didn't answer (app not running, or the rig isn't connected)"})json";
const char* const TOO_MANY_WAITING =
    R"json({"ok":false,"error":"too many commands are waiting for the rig; try again in a moment"})json";
const char* const TOO_LARGE = R"json({"error":"request body too large"})json";
const char* const BAD_REQUEST = R"json({"error":"bad request"})json";
const char* const FOREIGN_HOST = R"json({"error":"only 127.0.0.1, localhost and [::1] are served"})json";
const char* const INTERNAL_ERROR = R"json({"error":"internal error"})json";

constexpr int LISTEN_BACKLOG = 128;

// Fills bodies for answers the library makes itself; any status besides 404, 403, 413 and 500 gets
// the generic bad request body.
const char* errorBody(int status) {
    switch (status) {
    case 404:
        return NOT_FOUND;
    case 403:
        return FOREIGN_HOST;
    case 413:
        return TOO_LARGE;
    case 500:
        return INTERNAL_ERROR;
    default:
        return BAD_REQUEST;
    }
}

// Only SO_REUSEADDR: the library's default also sets SO_REUSEPORT, which would let a second
// copy of the application bind the same port silently instead of being told it is taken.
void reuseAddressOnly(socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

// The library listens with a small fixed backlog; listen() again on the bound socket raises it.
void widenBacklog(socket_t sock) {
    // listenSocket_ stays -1 when the socket callback never ran, and the call is then skipped.
    if (sock >= 0)
        ::listen(sock, LISTEN_BACKLOG);
}

void writeToStandardError(const QString& line) {
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

void answer(httplib::Response& response, int status, const std::string& body) {
    response.status = status;
    response.set_content(body, JSON_MIME);
}

// Only the form is checked: one to five digits, so "localhost:" with nothing after the colon is
// refused.
bool isPortText(std::string_view text) {
    return !text.empty() && text.size() <= 5 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Compares byte by byte with ASCII case folding, so "LocalHost" equals "localhost".
bool sameLetters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// HTTP/1.0 may leave the Host out; a browser never does, so that cannot be a rebound page.
bool hostAccepted(const httplib::Request& request) {
    // A Host header present is always checked, whatever the HTTP version.
    if (!request.has_header("Host"))
        return request.version == "HTTP/1.0";
    return isLoopbackHost(request.get_header_value("Host"));
}

} // namespace

bool isLoopbackHost(const std::string& host) {
    std::string_view name = host;
    const std::size_t colon = name.rfind(':');
    const std::size_t bracket = name.rfind(']');
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
        if (!isPortText(name.substr(colon + 1)))
            return false;
        name = name.substr(0, colon);
    }
    return name == "127.0.0.1" || name == "[::1]" || sameLetters(name, "localhost");
}

// Fills defaults for the logger and the clock so later calls never check for empty functions.
LocalServer::LocalServer(LocalServerOptions options) : options_(std::move(options)) {
    if (!options_.log)
        options_.log = writeToStandardError;
    if (!options_.now)
        options_.now = [] { return std::chrono::steady_clock::now(); };
}

LocalServer::~LocalServer() {
    stop();
}

void LocalServer::start() {
    // A second start while the listener runs does nothing; stopping_ is never cleared, so a thread
    // started after stop leaves its loop at the first check.
    if (!listener_.joinable())
        listener_ = std::thread([this] { listenLoop(); });
}

std::chrono::steady_clock::time_point LocalServer::now() const {
    return options_.now();
}

// ---- What the runner calls (the owner's thread)

void LocalServer::configure(const QString& token) {
    const std::lock_guard lock(tokenMutex_);
    token_ = token.toUtf8();
}

void LocalServer::publishState(bool enabled, const QJsonValue& state, const QString& updatedAt) {
    // lastState_ is touched only on the owner's thread, so the text is rebuilt without a lock and
    // only when the state changed; just published_ is shared with request threads.
    if (state != lastState_) {
        lastState_ = state;
        lastStateText_ = publishedStateText(state);
    }
    // Built before locking so the lock covers only the swap.
    PublishedState next = makePublishedState(enabled, lastStateText_, updatedAt, now());
    const std::lock_guard lock(publishedMutex_);
    published_ = std::move(next);
}

void LocalServer::commandResult(const QString& id, const QJsonObject& result) {
    std::shared_ptr<Reply> reply;
    {
        const std::lock_guard lock(pendingMutex_);
        // Taken under the lock and fulfilled outside it. An id already removed, after a timeout or
        // stop, yields null and the answer is dropped.
        reply = pendingReplies_.take(id);
    }
    if (reply)
        reply->set_value(QJsonDocument(result).toJson(QJsonDocument::Compact));
}

void LocalServer::setCommandHandler(CommandHandler handler) {
    // handler_ is read only in callbacks posted to the owner's thread, so it is set there without
    // a lock.
    handler_ = std::move(handler);
}

// ---- Listener thread

void LocalServer::listenLoop() {
    for (;;) {
        auto server = makeServer();
        {
            // current_ is published under serverMutex_ so stop either sees stopping_ set first or
            // finds this server to stop.
            const std::lock_guard lock(serverMutex_);
            if (stopping_)
                break;
            current_ = server.get();
        }
        const bool bound = bind(*server);
        if (bound)
            server->listen_after_bind();
        // After listening ends, normally or through stop, the next round builds a fresh server;
        // only a failed bind waits before retrying.
        boundPort_ = 0;
        {
            const std::lock_guard lock(serverMutex_);
            current_ = nullptr;
        }
        if (!bound)
            waitBeforeRetry();
    }
    const std::lock_guard lock(serverMutex_);
    finished_ = true;
    wake_.notify_all();
}

std::unique_ptr<BoundedHttpServer> LocalServer::makeServer() {
    // The same cross-origin headers go on every response and into the connection limits.
    const httplib::Headers crossOrigin{{"Access-Control-Allow-Origin", "*"},
                                       {"Access-Control-Allow-Headers", "content-type, x-local-token"},
                                       {"Access-Control-Allow-Methods", "GET, POST, OPTIONS"}};
    ConnectionLimits limits = options_.connections;
    limits.extraHeaders = crossOrigin;
    auto server = std::make_unique<BoundedHttpServer>(std::move(limits));
    // IPv4 only, matching the loopback address bound below.
    server->set_address_family(AF_INET);
    server->set_socket_options([this](socket_t sock) {
        reuseAddressOnly(sock);
        // Records the listening socket so bind can widen its backlog.
        listenSocket_ = sock;
    });
    server->set_tcp_nodelay(true);
    server->set_default_headers(crossOrigin);
    server->set_payload_max_length(options_.maxBodyBytes);
    server->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        return preRoute(request, response) ? httplib::Server::HandlerResponse::Handled
                                           : httplib::Server::HandlerResponse::Unhandled;
    });
    // Only /command is a route; GET /state, OPTIONS and unknown paths are answered in preRoute.
    server->Post("/command", [this](const httplib::Request& request, httplib::Response& response) {
        serveCommand(request, response);
    });
    // Answers the library makes itself (oversized body, unreadable request) get a JSON body too.
    server->set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& response) {
            // Keeps a body a handler already set, such as the 403 and 404 ones from preRoute.
            if (!response.body.empty())
                return httplib::Server::HandlerResponse::Unhandled;
            response.set_content(errorBody(response.status), JSON_MIME);
            return httplib::Server::HandlerResponse::Handled;
        }));
    // Any exception escaping a handler becomes a bare 500 with no detail in the body.
    server->set_exception_handler([](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
        answer(response, 500, INTERNAL_ERROR);
    });
    return server;
}

bool LocalServer::bind(httplib::Server& server) {
    // Cleared so an errno left by earlier calls is not reported; a failure that sets none is
    // logged as EADDRNOTAVAIL.
    errno = 0;
    listenSocket_ = -1;
    bool bound = false;
    // Port 0 asks for any free port, whose number then goes into boundPort_; a fixed port is
    // recorded as configured.
    if (options_.port == 0) {
        const int port = server.bind_to_any_port(LOOPBACK_ADDRESS);
        bound = port > 0;
        if (bound)
            boundPort_ = port;
    } else {
        bound = server.bind_to_port(LOOPBACK_ADDRESS, options_.port);
        if (bound)
            boundPort_ = options_.port;
    }
    if (bound) {
        widenBacklog(listenSocket_);
        return true;
    }
    const int error = errno != 0 ? errno : EADDRNOTAVAIL;
    options_.log(QStringLiteral("local server: could not bind %1:%2: %3")
                     .arg(QString::fromLatin1(LOOPBACK_ADDRESS))
                     .arg(options_.port)
                     .arg(QString::fromStdString(std::system_category().message(error))));
    return false;
}

void LocalServer::waitBeforeRetry() {
    std::unique_lock lock(serverMutex_);
    // Returns early once stop sets stopping_ and notifies, so shutdown does not wait out
    // options_.bindRetry.
    wake_.wait_for(lock, options_.bindRetry, [this] { return stopping_; });
}

void LocalServer::stop() {
    {
        const std::lock_guard lock(serverMutex_);
        stopping_ = true;
    }
    // From here forward refuses to register new replies, so failPending cannot miss one added
    // later.
    closing_ = true;
    // Waiting requests end at once (as unanswered), so the workers can be joined.
    failPending();
    if (!listener_.joinable())
        return;
    {
        std::unique_lock lock(serverMutex_);
        // stop() only takes effect once listening has begun; ask until the listener is gone.
        while (!finished_) {
            if (current_) {
                current_->stop();
                current_->shutDownConnections();
            }
            wake_.notify_all();
            wake_.wait_for(lock, std::chrono::milliseconds(10));
        }
    }
    listener_.join();
}

void LocalServer::failPending() {
    // Swapped out under the lock and failed outside it; each waiting request thread then sees
    // nullopt and answers 504.
    QHash<QString, std::shared_ptr<Reply>> pending;
    {
        const std::lock_guard lock(pendingMutex_);
        pending.swap(pendingReplies_);
    }
    for (const auto& reply : pending)
        reply->set_value(std::nullopt);
}

// ---- Request threads

bool LocalServer::preRoute(const httplib::Request& request, httplib::Response& response) {
    // The host check comes first, so even OPTIONS and unknown paths from another host get 403.
    // Returning true ends the request here; false lets POST /command reach its route.
    if (!hostAccepted(request)) {
        answer(response, 403, FOREIGN_HOST);
        return true;
    }
    if (request.method == "OPTIONS") {
        response.status = 204;
        return true;
    }
    if (request.method == "GET" && request.path == "/state") {
        ++callCount_;
        serveState(response);
        return true;
    }
    if (request.method == "POST" && request.path == "/command") {
        ++callCount_; // counted before the body is read or checked
        return false;
    }
    answer(response, 404, NOT_FOUND);
    return true;
}

void LocalServer::serveState(httplib::Response& response) {
    QByteArray body;
    {
        const std::lock_guard lock(publishedMutex_);
        // The answer is built at request time from published_ and the current clock reading, under
        // publishedMutex_.
        body = stateObjectJson(published_, now());
    }
    response.status = 200;
    response.set_content(body.constData(), static_cast<std::size_t>(body.size()), JSON_MIME);
}

void LocalServer::serveCommand(const httplib::Request& request, httplib::Response& response) {
    // A body that is not a JSON object reads as empty, so it has no token.
    const QJsonObject body =
        QJsonDocument::fromJson(
            QByteArray::fromRawData(request.body.data(), static_cast<qsizetype>(request.body.size())))
            .object();
    const QJsonValue token = body.value(QStringLiteral("token"));
    // Checks run in order token (401), action (400), capacity (503), then the rig's answer (504 or
    // 200).
    if (!tokenAccepted(token.isString() ? token.toString().toUtf8() : QByteArray()))
        return answer(response, 401, BAD_TOKEN);
    const QJsonValue action = body.value(QStringLiteral("action"));
    if (!action.isString() || action.toString().isEmpty())
        return answer(response, 400, NO_ACTION);
    // fetch_add returns the earlier count: with a maximum of 4 the fifth concurrent request sees
    // 4, undoes its increment and is refused.
    if (waiting_.fetch_add(1) >= options_.maxWaitingCommands) {
        --waiting_;
        return answer(response, 503, TOO_MANY_WAITING);
    }
    // A missing args becomes JSON null, not undefined.
    const QJsonValue args = body.contains(QStringLiteral("args")) ? body.value(QStringLiteral("args")) : QJsonValue();
    const std::optional<QByteArray> reply = forward(action.toString(), args);
    --waiting_;
    if (!reply)
        return answer(response, 504, NO_ANSWER);
    response.status = 200;
    response.set_content(reply->constData(), static_cast<std::size_t>(reply->size()), JSON_MIME);
}

// Byte for byte, in time that depends only on the configured token's length.
bool LocalServer::tokenAccepted(const QByteArray& given) const {
    const std::lock_guard lock(tokenMutex_);
    if (token_.isEmpty())
        return false;
    // Example with token "abc": "abcd" fails on length alone; "ab" has its third byte compared
    // against '\0'. The loop always runs token_.size() times.
    unsigned difference = given.size() == token_.size() ? 0U : 1U;
    for (qsizetype i = 0; i < token_.size(); ++i) {
        const char theirs = i < given.size() ? given.at(i) : '\0';
        difference |= static_cast<unsigned char>(theirs ^ token_.at(i));
    }
    return difference == 0;
}

std::optional<QByteArray> LocalServer::forward(const QString& action, const QJsonValue& args) {
    const QString id = QStringLiteral("c%1").arg(nextCommandId_++);
    auto reply = std::make_shared<Reply>();
    auto answered = reply->get_future();
    {
        const std::lock_guard lock(pendingMutex_);
        // Checked under pendingMutex_, the lock failPending takes to swap the table, so a reply is
        // either refused here or failed by stop.
        if (closing_)
            return std::nullopt;
        pendingReplies_.insert(id, reply);
    }
    // Ahead of queued repaints: the caller is waiting, and a repaint can take a frame's time.
    context_.post([this, id, action, args] {
        if (handler_)
            handler_(id, action, args);
    });
    // options_.waitForAnswer can replace the wait on the future; either way only a ready answer
    // within options_.commandWait counts.
    const bool inTime = options_.waitForAnswer ? options_.waitForAnswer(answered, options_.commandWait)
                                               : answered.wait_for(options_.commandWait) == std::future_status::ready;
    {
        const std::lock_guard lock(pendingMutex_);
        // Removed whether or not it was answered, so a later commandResult for this id is ignored.
        pendingReplies_.remove(id);
    }
    return inTime ? answered.get() : std::nullopt;
}

} // namespace vorpin::automation
