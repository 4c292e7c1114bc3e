#pragma once

#include <httplib.h>

#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>

// A real HTTP server on 127.0.0.1 for tests whose peer is reached over the network. Routes are
// added to server() before start(); handlers run on the server's threads and may hold their
// answer back until release(). Destroyed first by its owner (declared last), so that no handler
// still runs on the owner's members.
class LoopbackServer {
public:
    LoopbackServer() {
        server_.set_keep_alive_max_count(1); // each request on its own connection: a quick stop
        // Headers and body go out as two writes: with Nagle's algorithm the body waits for the
        // client's delayed ACK, 40 ms a call on Linux.
        server_.set_tcp_nodelay(true);
    }
    ~LoopbackServer() {
        release();
        if (thread_.joinable()) {
            server_.stop();
            thread_.join();
        }
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    httplib::Server& server() { return server_; }

    void start() {
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // A stop() that came before the listening loop started would leave it waiting forever.
        while (!server_.is_running())
            std::this_thread::yield();
    }

    QString url(const QString& path = {}) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path); }

    // Blocks the calling handler until release() (or the server's end).
    void holdBack() {
        std::unique_lock lock(mutex_);
        ++held_;
        releasedChanged_.wait(lock, [this] { return released_; });
    }
    int heldCount() {
        const std::lock_guard lock(mutex_);
        return held_;
    }
    void release() {
        const std::lock_guard lock(mutex_);
        released_ = true;
        releasedChanged_.notify_all();
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable releasedChanged_;
    bool released_ = false;
    int held_ = 0;
};
