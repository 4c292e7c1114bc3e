#pragma once

#include "automation/BoundedHttpServer.h"
#include "automation/LocalHost.h"
#include "automation/PublishedState.h"
#include "runtime/UrgentCalls.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace vorpin::automation {

struct LocalServerOptions {
    int port = 8787; // 0 takes any free port (tests)
    std::chrono::milliseconds commandWait{6000};
    std::chrono::milliseconds bindRetry{2000};
    std::size_t maxBodyBytes = 64 * 1024;
    int maxWaitingCommands = 16;
    ConnectionLimits connections;
    // Where the bind failure goes; standard error when empty.
    std::function<void(const QString&)> log;
    // The monotonic clock that ages published states; steady_clock when empty.
    std::function<std::chrono::steady_clock::time_point()> now;
    // Waits (on a request's worker) at most `limit` for a command's answer: true once it is
    // there. Waits on the real clock when empty; tests decide when the time is up.
    std::function<bool(std::future<std::optional<QByteArray>>& answer, std::chrono::milliseconds limit)> waitForAnswer;
};

// Whether a Host header names the loopback (127.0.0.1, localhost or [::1], with or without a
// port): a page elsewhere whose own name resolves to 127.0.0.1 (DNS rebinding) sends its name.
bool isLoopbackHost(const std::string& host);

// The local control server: HTTP/1.1 on the IPv4 loopback address only. Reads are served from
// the last published state; each authorised command is handed to the command handler on the
// thread that created the server, and its request waits (on its own worker) for the answer.
// The listener thread runs from start() until destruction and keeps retrying while the port
// is taken.
class LocalServer final : public LocalHost {
public:
    static constexpr const char* LOOPBACK_ADDRESS = "127.0.0.1";

    explicit LocalServer(LocalServerOptions options = {});
    ~LocalServer() override;
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    void start();
    // The port once listening (0 before); with port 0 in the options, the one the system gave.
    int boundPort() const { return boundPort_; }

    void configure(const QString& token) override;
    void publishState(bool enabled, const QJsonValue& state, const QString& updatedAt) override;
    void commandResult(const QString& id, const QJsonObject& result) override;
    void setCommandHandler(CommandHandler handler) override;
    quint64 callCount() const override { return callCount_; }

private:
    using Reply = std::promise<std::optional<QByteArray>>;

    void listenLoop();
    std::unique_ptr<BoundedHttpServer> makeServer();
    bool bind(httplib::Server& server);
    void waitBeforeRetry();
    void stop();
    void failPending();

    bool preRoute(const httplib::Request& request, httplib::Response& response);
    void serveState(httplib::Response& response);
    void serveCommand(const httplib::Request& request, httplib::Response& response);
    bool tokenAccepted(const QByteArray& token) const;
    std::optional<QByteArray> forward(const QString& action, const QJsonValue& args);
    std::chrono::steady_clock::time_point now() const;

    LocalServerOptions options_;
    UrgentCalls context_; // commands reach the handler on the thread that owns this
    CommandHandler handler_;

    mutable std::mutex tokenMutex_;
    QByteArray token_;
    mutable std::mutex publishedMutex_;
    PublishedState published_;
    // The publishing thread's last state and its text: most publishes repeat the state.
    QJsonValue lastState_;
    QByteArray lastStateText_;
    std::mutex pendingMutex_;
    QHash<QString, std::shared_ptr<Reply>> pendingReplies_;

    std::atomic<quint64> callCount_{0};
    std::atomic<quint64> nextCommandId_{1};
    std::atomic<int> waiting_{0};
    std::atomic<int> boundPort_{0};
    std::atomic<bool> closing_{false};
    int listenSocket_ = -1; // listener thread only

    std::thread listener_;
    std::mutex serverMutex_;
    std::condition_variable wake_;
    BoundedHttpServer* current_ = nullptr;
    bool stopping_ = false;
    bool finished_ = false;
};

} // namespace vorpin::automation
