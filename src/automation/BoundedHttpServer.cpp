#include "automation/BoundedHttpServer.h"

#include <algorithm>
#include <atomic>
#include <optional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vorpin::automation {
namespace {

using Clock = std::chrono::steady_clock;

const char* const HEAD_END = "\r\n\r\n";
const char* const HEAD_TOO_LARGE = R"json({"error":"request header fields too large"})json";
const char* const TOO_MANY_CONNECTIONS = R"json({"error":"too many connections; try again in a moment"})json";

// Set on the listener thread while it closes a connection beyond the cap.
thread_local bool refusingConnection = false;

// Waits until the socket is ready for `events` or the deadline passes; shutting the socket
// down makes it ready at once.
bool waitFor(socket_t sock, short events, Clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd entry{sock, events, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(std::min<long long>(left, 1000)));
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

std::string addressText(const sockaddr_storage& address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text, sizeof text);
    else if (address.ss_family == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text, sizeof text);
    return text;
}

int portOf(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return 0;
}

std::size_t longestLine(std::string_view text) {
    std::size_t longest = 0;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        longest = std::max(longest, end - start);
        start = end + 1;
    }
    return longest;
}

// A connection's byte stream with deadlines for the request being read and the answer being
// written, and the bytes read ahead (the head is read whole before the library parses it).
class DeadlineStream final : public httplib::Stream {
public:
    DeadlineStream(socket_t sock, const ConnectionLimits& limits) : sock_(sock), limits_(limits) {}

    // The next request: waits up to `idle` for its first byte, then gives it the request deadline.
    bool awaitRequest(std::chrono::milliseconds idle) {
        writeDeadline_.reset();
        if (buffered() == 0 && !(waitFor(sock_, POLLIN, Clock::now() + idle) && fill()))
            return false;
        readDeadline_ = Clock::now() + limits_.requestDeadline;
        return true;
    }

    enum class Head { Complete, TooLarge, Lost };

    // Reads until the head's blank line; counts its bytes and header lines against the limits.
    Head readHead() {
        for (;;) {
            const std::string_view pending = std::string_view(buffer_).substr(offset_);
            const std::size_t end = pending.find(HEAD_END);
            if (end != std::string_view::npos) {
                const std::string_view head = pending.substr(0, end + 2);
                const auto lines = std::count(head.begin(), head.end(), '\n');
                const bool tooLarge = head.size() > limits_.maxHeadBytes || lines - 1 > limits_.maxHeaderCount ||
                                      longestLine(head) > limits_.maxLineBytes;
                return tooLarge ? Head::TooLarge : Head::Complete;
            }
            if (pending.size() > limits_.maxHeadBytes)
                return Head::TooLarge;
            if (!(waitFor(sock_, POLLIN, readDeadline_) && fill()))
                return Head::Lost;
        }
    }

    bool is_readable() const override { return buffered() > 0 || waitFor(sock_, POLLIN, readDeadline_); }
    bool is_writable() const override { return waitFor(sock_, POLLOUT, writeDeadline()); }

    ssize_t read(char* ptr, size_t size) override {
        if (buffered() == 0 && !(waitFor(sock_, POLLIN, readDeadline_) && fill()))
            return -1;
        const std::size_t n = std::min(size, buffered());
        std::copy_n(buffer_.data() + offset_, n, ptr);
        offset_ += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!waitFor(sock_, POLLOUT, writeDeadline()))
            return -1;
        // Never blocks past the deadline: what the socket takes now; the caller writes the rest.
        return ::send(sock_, ptr, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (::getpeername(sock_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            ip = addressText(address);
            port = portOf(address);
        }
    }

    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (::getsockname(sock_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            ip = addressText(address);
            port = portOf(address);
        }
    }

    socket_t socket() const override { return sock_; }

private:
    std::size_t buffered() const { return buffer_.size() - offset_; }

    // Appends what the socket has; false at its end or on an error.
    bool fill() {
        if (offset_ == buffer_.size()) {
            buffer_.clear();
            offset_ = 0;
        }
        char piece[4096];
        const ssize_t n = ::recv(sock_, piece, sizeof piece, 0);
        if (n <= 0)
            return false;
        buffer_.append(piece, static_cast<std::size_t>(n));
        return true;
    }

    // The answer's deadline starts with its first byte.
    Clock::time_point writeDeadline() const {
        if (!writeDeadline_)
            writeDeadline_ = Clock::now() + limits_.writeDeadline;
        return *writeDeadline_;
    }

    socket_t sock_;
    const ConnectionLimits& limits_;
    std::string buffer_;
    std::size_t offset_ = 0;
    Clock::time_point readDeadline_ = Clock::now();
    mutable std::optional<Clock::time_point> writeDeadline_;
};

// A pool of as many workers as connections may be open. The listener hands it each accepted
// connection; one beyond the cap is run on the listener itself, which only closes it.
class BoundedPool final : public httplib::TaskQueue {
public:
    explicit BoundedPool(int size) : size_(size), pool_(static_cast<std::size_t>(size)) {}

    void enqueue(std::function<void()> fn) override {
        if (busy_->fetch_add(1) >= size_) {
            --*busy_;
            refusingConnection = true;
            fn();
            refusingConnection = false;
            return;
        }
        pool_.enqueue([busy = busy_, fn = std::move(fn)] {
            fn();
            --*busy;
        });
    }

    void shutdown() override { pool_.shutdown(); }

private:
    int size_;
    std::shared_ptr<std::atomic<int>> busy_ = std::make_shared<std::atomic<int>>(0);
    httplib::ThreadPool pool_;
};

// Reads what the client is still sending, for a moment, so that closing does not reset the
// connection before it has read the answer.
void drain(socket_t sock) {
    ::shutdown(sock, SHUT_WR);
    const auto until = Clock::now() + std::chrono::milliseconds(500);
    char piece[4096];
    for (std::size_t total = 0; total < (1U << 20) && waitFor(sock, POLLIN, until);) {
        const ssize_t n = ::recv(sock, piece, sizeof piece, 0);
        if (n <= 0)
            return;
        total += static_cast<std::size_t>(n);
    }
}

} // namespace

BoundedHttpServer::BoundedHttpServer(ConnectionLimits limits) : limits_(std::move(limits)) {
    const int size = std::max(1, limits_.maxConnections);
    new_task_queue = [size] { return new BoundedPool(size); };
}

BoundedHttpServer::~BoundedHttpServer() = default;

void BoundedHttpServer::shutDownConnections() {
    const std::lock_guard lock(mutex_);
    closing_ = true;
    for (const socket_t sock : open_)
        ::shutdown(sock, SHUT_RDWR);
}

bool BoundedHttpServer::process_and_close_socket(socket_t sock) {
    if (refusingConnection)
        refuse(sock, 503, "Service Unavailable", TOO_MANY_CONNECTIONS);
    else if (track(sock))
        serve(sock);
    untrack(sock);
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return true;
}

void BoundedHttpServer::serve(socket_t sock) {
    DeadlineStream stream(sock, limits_);
    for (std::size_t served = 0; served < limits_.maxRequestsPerConnection; ++served) {
        // The first request gets the whole deadline to begin; later ones the keep-alive idle time.
        if (!stream.awaitRequest(served == 0 ? limits_.requestDeadline : limits_.keepAliveIdle))
            return;
        switch (stream.readHead()) {
        case DeadlineStream::Head::Lost:
            return;
        case DeadlineStream::Head::TooLarge:
            refuse(sock, 431, "Request Header Fields Too Large", HEAD_TOO_LARGE);
            return drain(sock);
        case DeadlineStream::Head::Complete:
            break;
        }
        bool closed = false;
        const bool last = served + 1 == limits_.maxRequestsPerConnection;
        if (!process_request(stream, last, closed, nullptr) || closed)
            return;
    }
}

bool BoundedHttpServer::track(socket_t sock) {
    const std::lock_guard lock(mutex_);
    if (closing_)
        return false;
    open_.insert(sock);
    return true;
}

void BoundedHttpServer::untrack(socket_t sock) {
    const std::lock_guard lock(mutex_);
    open_.erase(sock);
}

// A short answer that closes the connection, sent only if the socket takes it at once.
void BoundedHttpServer::refuse(socket_t sock, int status, const char* reason, const char* body) {
    std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
    for (const auto& [name, value] : limits_.extraHeaders)
        answer += name + ": " + value + "\r\n";
    const std::string content(body);
    answer += "Content-Type: application/json\r\nContent-Length: " + std::to_string(content.size()) +
              "\r\nConnection: close\r\n\r\n" + content;
    [[maybe_unused]] const ssize_t sent = ::send(sock, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

} // namespace vorpin::automation
