#pragma once

#include "support/LoopbackServer.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>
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
        loop_.server().Get(".*", route);
        loop_.server().Post(".*", route);
        loop_.server().Patch(".*", route);
        loop_.server().Delete(".*", route);
        loop_.start();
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
        on(methodAndPath, [this](const httplib::Request&, httplib::Response&) { loop_.holdBack(); });
    }
    int heldCount() { return loop_.heldCount(); }
    void release() { loop_.release(); }

    std::vector<Seen> seen() {
        const std::lock_guard lock(mutex_);
        return seen_;
    }
    std::size_t seenCount() {
        const std::lock_guard lock(mutex_);
        return seen_.size();
    }
    QString url() const { return loop_.url(); }

private:
    std::mutex mutex_;
    std::map<std::string, Handler> handlers_;
    std::vector<Seen> seen_;
    LoopbackServer loop_; // last: stopped before the handlers' members go
};
