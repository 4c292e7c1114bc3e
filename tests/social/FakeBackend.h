#pragma once

#include <httplib.h>

#include "support/EventLoop.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A real HTTP server on 127.0.0.1 standing in for the backend where a test needs answers the
// stand-in never gives (a silent server, a 5xx, a broken body). Handlers run on its threads;
// every request is recorded as it arrived.
class FakeBackend {
public:
    struct Seen {
        std::string method;
        std::string target; // path and query exactly as sent
        std::string authorization;
        std::string apikey;
        std::string prefer;
        std::string accept;
        std::string body;
    };
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    FakeBackend() {
        server_.set_keep_alive_max_count(1); // each request on its own connection: a quick stop
        const auto route = [this](const httplib::Request& request, httplib::Response& response) {
            Handler handler;
            {
                const std::lock_guard lock(mutex_);
                seen_.push_back({request.method, request.target, request.get_header_value("Authorization"),
                                 request.get_header_value("apikey"), request.get_header_value("Prefer"),
                                 request.get_header_value("Accept"), request.body});
                const auto found = handlers_.find(request.method + " " + request.path);
                if (found != handlers_.end())
                    handler = found->second;
            }
            if (handler)
                handler(request, response);
            else
                response.status = 404;
        };
        server_.Get(".*", route);
        server_.Post(".*", route);
        server_.Patch(".*", route);
        server_.Delete(".*", route);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // A stop() that came before the listening loop started would leave it waiting forever.
        while (!server_.is_running())
            std::this_thread::yield();
    }
    ~FakeBackend() {
        release();
        server_.stop();
        thread_.join();
    }

    // Answers "METHOD /path" with handler from now on.
    void on(const std::string& methodAndPath, Handler handler) {
        const std::lock_guard lock(mutex_);
        handlers_[methodAndPath] = std::move(handler);
    }
    // Answers with a fixed status and JSON body.
    void answer(const std::string& methodAndPath, int status, const std::string& body) {
        on(methodAndPath, [status, body](const httplib::Request&, httplib::Response& response) {
            response.status = status;
            if (!body.empty())
                response.set_content(body, "application/json");
        });
    }
    // The handler blocks until release() (or the server's end): a backend that never answers.
    void hold(const std::string& methodAndPath) {
        on(methodAndPath, [this](const httplib::Request&, httplib::Response&) {
            std::unique_lock lock(mutex_);
            ++held_;
            released_.wait(lock, [this] { return released; });
        });
    }
    int heldCount() {
        const std::lock_guard lock(mutex_);
        return held_;
    }
    void release() {
        const std::lock_guard lock(mutex_);
        released = true;
        released_.notify_all();
    }

    std::vector<Seen> seen() {
        const std::lock_guard lock(mutex_);
        return seen_;
    }
    std::size_t seenCount() {
        const std::lock_guard lock(mutex_);
        return seen_.size();
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable released_;
    std::map<std::string, Handler> handlers_;
    std::vector<Seen> seen_;
    bool released = false;
    int held_ = 0;
};
