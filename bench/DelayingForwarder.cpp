// SPDX-License-Identifier: MIT
#include "DelayingForwarder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <deque>
#include <stdexcept>
#include <string>
#include <utility>

namespace torvash::bench {

namespace {

using Clock = std::chrono::steady_clock;

// Port 0 asks the kernel for any free port.
sockaddr_in loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

void noDelay(int socket)
{
    // A chunk goes on as soon as it is due, not when the peer has acknowledged the one before.
    const int on = 1;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Loops over partial sends and retries after EINTR; MSG_NOSIGNAL makes a closed peer an error
// result instead of a SIGPIPE that would end the process.
bool sendAll(int socket, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t sent = send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
}

/** Moves what `from` sends to `to`, each chunk `delay` after it came in; passes the end on too. */
void pump(int from, int to, std::chrono::milliseconds delay)
{
    // Chunks with the time each is due, in arrival order; with one fixed delay the front is always
    // the earliest due.
    std::deque<std::pair<Clock::time_point, std::string>> due;
    std::array<char, 64 * 1024> buffer{};
    bool reading = true;
    while (reading || !due.empty()) {
        timespec wait{};
        const timespec* timeout = nullptr;
        if (!due.empty()) {
            // Waits only until the front chunk is due, never below zero: a chunk read at t with a
            // 25 ms delay, checked at t+10 ms, gives a 15 ms timeout; with nothing held the
            // timeout is null and ppoll waits for input alone.
            const auto left = std::max(due.front().first - Clock::now(), Clock::duration::zero());
            const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            wait = {static_cast<time_t>(nanoseconds / 1000000000),
                    static_cast<long>(nanoseconds % 1000000000)};
            timeout = &wait;
        }
        pollfd readable{from, POLLIN, 0};
        // Once reading has stopped no descriptor is polled, so ppoll just sleeps until the next
        // chunk is due.
        const int ready = ppoll(&readable, reading ? 1 : 0, timeout, nullptr);
        if (ready > 0) {
            const ssize_t count = recv(from, buffer.data(), buffer.size(), 0);
            if (count > 0)
                due.emplace_back(Clock::now() + delay,
                                 std::string(buffer.data(), static_cast<size_t>(count)));
            else if (count == 0 || errno != EINTR)
                reading = false;
        }
        while (!due.empty() && due.front().first <= Clock::now()) {
            if (!sendAll(to, due.front().second)) {
                due.clear(); // the receiver is gone; what it would have got goes nowhere
                reading = false;
                break;
            }
            due.pop_front();
        }
    }
    // Only the writing side is shut, so the receiver reads end of file after the last chunk while
    // the other direction keeps flowing.
    shutdown(to, SHUT_WR);
}

} // namespace

// One accepted client and its connection to the target, each direction pumped by its own thread;
// `finished` reaches 2 once both directions have ended.
struct DelayingForwarder::Link
{
    Link(int client, int server, std::chrono::milliseconds delay) : client(client), server(server)
    {
        // The threads capture `this`, so a Link must stay where it is built; it is held by
        // unique_ptr and cannot be copied.
        up = std::thread([this, delay] {
            pump(this->client, this->server, delay);
            ++finished;
        });
        down = std::thread([this, delay] {
            pump(this->server, this->client, delay);
            ++finished;
        });
    }
    ~Link()
    {
        // Joined before closing, so no pump uses a descriptor number after it is closed and
        // reused.
        up.join();
        down.join();
        close(client);
        close(server);
    }
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    void cut() const
    {
        // Shutting both sockets both ways makes the pumps' reads see end of file and their sends
        // fail, so their threads end and the joins return.
        shutdown(client, SHUT_RDWR);
        shutdown(server, SHUT_RDWR);
    }

    const int client;
    const int server;
    std::atomic<int> finished = 0;
    std::thread up;
    std::thread down;
};

DelayingForwarder::DelayingForwarder(int targetPort, std::chrono::milliseconds delay)
    : m_targetPort(targetPort)
    , m_delay(delay)
{
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(m_listener, 64) != 0 ||
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("the forwarder cannot listen");
    // getsockname gives the port the kernel chose for port 0; the accept thread starts only after
    // it is set.
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { acceptLoop(); });
}

DelayingForwarder::~DelayingForwarder()
{
    // accept4 then fails and acceptLoop returns; the listener is closed only after the join, so
    // accept4 never runs on a reused descriptor.
    shutdown(m_listener, SHUT_RDWR); // wakes the accept
    m_acceptor.join();
    close(m_listener);
    const std::scoped_lock guard(m_lock);
    for (const auto& link : m_links)
        link->cut();
    // Clearing destroys each Link, which joins its threads now that cut has woken them.
    m_links.clear();
}

void DelayingForwarder::acceptLoop()
{
    for (;;) {
        const int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0 && errno == EINTR)
            continue;
        // Any failure other than EINTR ends the loop, which is how the destructor stops it.
        if (client < 0)
            return;
        const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in target = loopback(m_targetPort);
        if (server < 0 || connect(server, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
            // When the target cannot be reached the client is closed at once, so it sees its
            // connection end; later clients are still accepted.
            close(client);
            if (server >= 0)
                close(server);
            continue;
        }
        noDelay(client);
        noDelay(server);
        const std::scoped_lock guard(m_lock);
        // Links whose two pumps have both ended are dropped here, so the list does not grow with
        // every connection.
        m_links.remove_if([](const std::unique_ptr<Link>& link) { return link->finished == 2; });
        m_links.push_back(std::make_unique<Link>(client, server, m_delay));
    }
}

} // namespace torvash::bench
