// SPDX-License-Identifier: MIT
#include "support/TestServers.h"

#include <arpa/inet.h>

#include <algorithm>
#include <stdexcept>

namespace torvash {

// Binding before start fixes the port once the object is constructed; a result of zero or below
// means binding failed.
HttpTestServer::HttpTestServer(std::unique_ptr<httplib::Server> server, std::string scheme)
    : m_server(std::move(server))
    , m_scheme(std::move(scheme))
{
    // A kept-alive connection answers as promptly as a fresh one, for as many requests as a run makes.
    m_server->set_tcp_nodelay(true);
    m_server->set_keep_alive_max_count(1000);
    // The server waits out an idle kept-alive connection when it stops: keep that wait short.
    m_server->set_keep_alive_timeout(1);
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        throw std::runtime_error("cannot bind a test server");
}

HttpTestServer::~HttpTestServer()
{
    stop();
}

void HttpTestServer::start()
{
    // Polls every 10 ms for up to 500 tries, so a request made right after start finds the server
    // listening; start returns either way.
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    for (int tries = 0; !m_server->is_running() && tries < 500; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void HttpTestServer::stop()
{
    m_server->stop();
    // The joinable check makes a second stop, such as the destructor's after an explicit one, skip
    // the join.
    if (m_thread.joinable())
        m_thread.join();
}

std::string HttpTestServer::address(const std::string& path, const std::string& host) const
{
    return m_scheme + "://" + host + ":" + std::to_string(m_port) + path;
}

RawResponder::RawResponder(Respond respond) : m_respond(std::move(respond))
{
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Port 0 in the zeroed address lets bind choose a free loopback port, which getsockname reads
    // back into the same struct.
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(m_listener, 16) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot bind a raw test server");
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { acceptConnections(); });
}

RawResponder::~RawResponder()
{
    // Set before the listener shuts, so the acceptor, woken by accept failing, and any Respond
    // watching the flag both see the stop.
    m_stopping = true;
    ::shutdown(m_listener, SHUT_RDWR);
    ::close(m_listener);
    // After this join no connection thread can be added, so m_connections is walked below without
    // the lock.
    m_acceptor.join();
    {
        const std::scoped_lock guard(m_lock);
        // Finished sockets are -1; shutting the rest wakes a stalled recv or send, so every
        // connection thread below can be joined.
        for (const int socket : m_sockets)
            if (socket >= 0)
                ::shutdown(socket, SHUT_RDWR);
    }
    for (std::thread& connection : m_connections)
        connection.join();
}

std::string RawResponder::address(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

std::vector<std::string> RawResponder::requestHeads() const
{
    const std::scoped_lock guard(m_lock);
    return m_heads;
}

void RawResponder::sendAll(int socket, const std::string& bytes)
{
    for (size_t sent = 0; sent < bytes.size();) {
        // send may take only part of the bytes; MSG_NOSIGNAL makes a closed peer an error return
        // rather than SIGPIPE, and an error leaves the rest unsent.
        const ssize_t count = ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count <= 0)
            return;
        sent += static_cast<size_t>(count);
    }
}

void RawResponder::reset(int socket)
{
    // Linger on with a zero timeout makes the later close, done by serve after Respond returns,
    // send a reset.
    const linger abort{1, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
}

void RawResponder::acceptConnections()
{
    while (!m_stopping) {
        const int socket = ::accept(m_listener, nullptr, nullptr);
        if (socket < 0)
            return;
        const std::scoped_lock guard(m_lock);
        m_sockets.push_back(socket);
        m_connections.emplace_back([this, socket] { serve(socket); });
    }
}

void RawResponder::serve(int socket)
{
    std::string head;
    char buffer[4096];
    // Reads until the blank line that ends the head; one recv can also bring body bytes, and a
    // closed or failed read passes on whatever arrived.
    while (head.find("\r\n\r\n") == std::string::npos) {
        const ssize_t count = ::recv(socket, buffer, sizeof buffer, 0);
        if (count <= 0)
            break;
        head.append(buffer, static_cast<size_t>(count));
    }
    {
        const std::scoped_lock guard(m_lock);
        m_heads.push_back(head);
    }
    m_respond(socket, head, m_stopping);
    const std::scoped_lock guard(m_lock);
    // Marked -1 under the lock before the close, so the destructor never shuts a descriptor number
    // that close may already have handed to a new socket.
    std::replace(m_sockets.begin(), m_sockets.end(), socket, -1);
    ::close(socket);
}

} // namespace torvash
