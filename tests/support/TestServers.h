// SPDX-License-Identifier: MIT
#pragma once

#include <httplib.h>

// What a Respond works its socket with.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace torvash {

/** A cpp-httplib server on 127.0.0.1 and a port of the system's choosing, for well-formed responses. */
class HttpTestServer
{
public:
    /** Plain HTTP by default; https with an httplib::SSLServer. */
    explicit HttpTestServer(std::unique_ptr<httplib::Server> server = std::make_unique<httplib::Server>(),
                            std::string scheme = "http");
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    httplib::Server& routes() { return *m_server; }
    void start();
    void stop();
    [[nodiscard]] int port() const { return m_port; }
    [[nodiscard]] std::string address(const std::string& path, const std::string& host = "127.0.0.1") const;

private:
    std::unique_ptr<httplib::Server> m_server;
    std::string m_scheme;
    int m_port = 0;
    std::thread m_thread;
};

/**
 * A bare socket server on 127.0.0.1 for responses no HTTP library would send: each connection's
 * request head is read, then `respond` gets the socket and the head and does what the case needs.
 * Stopping closes every socket, which also ends a response that stalls.
 */
class RawResponder
{
public:
    using Respond =
        std::function<void(int socket, const std::string& requestHead, const std::atomic<bool>& stopping)>;

    explicit RawResponder(Respond respond);
    ~RawResponder();
    RawResponder(const RawResponder&) = delete;
    RawResponder& operator=(const RawResponder&) = delete;

    [[nodiscard]] std::string address(const std::string& path) const;
    [[nodiscard]] std::vector<std::string> requestHeads() const;

    static void sendAll(int socket, const std::string& bytes);
    /** Closes with a reset rather than an orderly end. */
    static void reset(int socket);

private:
    void acceptConnections();
    void serve(int socket);

    Respond m_respond;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping = false;
    std::thread m_acceptor;
    mutable std::mutex m_lock;
    std::vector<int> m_sockets;
    std::vector<std::thread> m_connections;
    std::vector<std::string> m_heads;
};

} // namespace torvash
