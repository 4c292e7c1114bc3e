#pragma once

#include <httplib.h>

#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

// A real HTTP server on 127.0.0.1 for the updater's tests. Handlers run on its own threads;
// a handler may hold its answer back until the test releases it.
class LoopbackHttpServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    LoopbackHttpServer() {
        server_.set_keep_alive_max_count(1); // each request on its own connection: a quick stop
        server_.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            ++requests;
            Handler handler;
            {
                const std::lock_guard lock(mutex_);
                const auto found = handlers_.find(request.path);
                if (found != handlers_.end())
                    handler = found->second;
            }
            if (handler)
                handler(request, response);
            else
                response.status = 404;
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~LoopbackHttpServer() {
        release();
        server_.stop();
        thread_.join();
    }

    // Answers GET path with handler from now on.
    void on(const std::string& path, Handler handler) {
        const std::lock_guard lock(mutex_);
        handlers_[path] = std::move(handler);
    }
    QString url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path); }

    // Blocks the calling handler until release() (or the server's end).
    void holdBack() {
        std::unique_lock lock(mutex_);
        ++held_;
        released_.wait(lock, [this] { return released; });
    }
    bool isHolding() {
        const std::lock_guard lock(mutex_);
        return held_ > 0;
    }
    void release() {
        const std::lock_guard lock(mutex_);
        released = true;
        released_.notify_all();
    }

    std::atomic<int> requests{0};

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable released_;
    std::map<std::string, Handler> handlers_;
    bool released = false;
    int held_ = 0;
};
