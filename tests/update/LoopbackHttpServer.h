#pragma once

#include "support/LoopbackServer.h"

#include <atomic>
#include <functional>
#include <map>
#include <mutex>

// The updater's download server: GET by path, and a handler may hold its answer back until
// the test releases it.
class LoopbackHttpServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    LoopbackHttpServer() {
        loop_.server().Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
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
        loop_.start();
    }

    // Answers GET path with handler from now on.
    void on(const std::string& path, Handler handler) {
        const std::lock_guard lock(mutex_);
        handlers_[path] = std::move(handler);
    }
    QString url(const QString& path) const { return loop_.url(path); }

    void holdBack() { loop_.holdBack(); }
    bool isHolding() { return loop_.heldCount() > 0; }
    void release() { loop_.release(); }

    std::atomic<int> requests{0};

private:
    std::mutex mutex_;
    std::map<std::string, Handler> handlers_;
    LoopbackServer loop_; // last: stopped before the handlers' members go
};
