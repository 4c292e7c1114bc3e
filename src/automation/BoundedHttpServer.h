#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace vorpin::automation {

struct ConnectionLimits {
    int maxConnections = 64;                          // served at once; more are closed at once
    std::chrono::milliseconds requestDeadline{10000}; // a whole request (head and body) must arrive within
    std::chrono::milliseconds writeDeadline{5000};    // a whole answer must be taken within
    std::chrono::milliseconds keepAliveIdle{2000};    // between two requests of one connection
    std::size_t maxRequestsPerConnection = 1000;
    std::size_t maxHeadBytes = 16 * 1024; // request line and headers
    std::size_t maxLineBytes = 8 * 1024;  // any one of them (the library refuses longer ones as 400)
    int maxHeaderCount = 64;
    // Headers of the answers made here (431, 503), besides their own.
    httplib::Headers extraHeaders;
};

// cpp-httplib's server with the limits its own connection handling lacks: its read timeout
// counts per recv (a client sending a byte every few seconds holds a worker forever, and so
// stop() waits forever), its queue of accepted connections is unbounded, and it takes any number
// of headers. Here each request has a total deadline, connections beyond the cap are closed at
// once, heads over the limits get 431, and shutDownConnections() ends every open connection.
class BoundedHttpServer final : public httplib::Server {
public:
    explicit BoundedHttpServer(ConnectionLimits limits);
    ~BoundedHttpServer() override;

    // Ends every accepted connection now (and any accepted later); their workers then finish.
    void shutDownConnections();

private:
    bool process_and_close_socket(socket_t sock) override;
    void serve(socket_t sock);
    bool track(socket_t sock);
    void untrack(socket_t sock);
    void refuse(socket_t sock, int status, const char* reason, const char* body);

    ConnectionLimits limits_;
    std::mutex mutex_;
    std::set<socket_t> open_;
    bool closing_ = false;
};

} // namespace vorpin::automation
