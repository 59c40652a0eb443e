// SPDX-License-Identifier: MIT
// The fetch benchmarks' local server: prints its port, then serves until its input closes
//   /page       a 150 KB result page
//   /big        a 100 MiB body
//   /gzip       a body sent with "Transfer-Encoding: gzip" that decodes to 128 MiB
//   /search     the demo marketplace's result pages
// torvash_bench_server [--tls CERT KEY] [--delay MS]
//   --tls      serves https with that certificate chain and key
//   --delay    the port printed is a forwarder's that hands on every chunk MS ms after it arrived, in
//              both directions, as a distant server's connection would
#include "DelayingForwarder.h"
#include "DemoMarket.h"
#include "support/RealisticPage.h"

#include <getopt.h>
#include <httplib.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace torvash::bench {
namespace {

constexpr size_t kBigBody = size_t{100} << 20;
constexpr size_t kPageSize = 150 * 1024;
constexpr size_t kGzipDecoded = size_t{128} << 20;

/** kGzipDecoded zero bytes in the gzip format, compressed once, on first use. */
const std::string& gzippedZeros()
{
    static const std::string compressed = [] {
        z_stream stream{};
        if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
            std::abort();
        std::string zeros(size_t{1} << 20, '\0');
        std::string out;
        char buffer[65536];
        for (size_t fed = 0; fed <= kGzipDecoded; fed += zeros.size()) {
            const bool last = fed == kGzipDecoded;
            stream.next_in = reinterpret_cast<Bytef*>(zeros.data());
            stream.avail_in = last ? 0 : static_cast<uInt>(zeros.size());
            do {
                stream.next_out = reinterpret_cast<Bytef*>(buffer);
                stream.avail_out = sizeof buffer;
                deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
                out.append(buffer, sizeof buffer - stream.avail_out);
            } while (stream.avail_out == 0);
        }
        deflateEnd(&stream);
        return out;
    }();
    return compressed;
}

void addRoutes(httplib::Server& server)
{
    server.Get("/big", [](const httplib::Request&, httplib::Response& response) {
        static const std::string block(64 * 1024, 'x');
        // Made as it goes, so that the server's own memory stays small.
        response.set_content_provider(
            kBigBody, "application/octet-stream", [](size_t offset, size_t length, httplib::DataSink& sink) {
                return sink.write(block.data(), std::min({length, block.size(), kBigBody - offset}));
            });
    });
    server.Get("/page", [](const httplib::Request&, httplib::Response& response) {
        static const std::string page = makeRealisticPage(kPageSize, 3);
        response.set_content(page, "text/html; charset=gbk");
    });
    server.Get("/gzip", [](const httplib::Request&, httplib::Response& response) {
        // gzip as a coding of the transfer, not of the content; httplib adds "chunked" after it, so
        // that the body's end is marked and the connection can stay open.
        response.set_header("Transfer-Encoding", "gzip");
        response.set_chunked_content_provider("application/octet-stream", [](size_t offset,
                                                                             httplib::DataSink& sink) {
            const std::string& body = gzippedZeros();
            if (offset < body.size())
                return sink.write(body.data() + offset, std::min(body.size() - offset, size_t{64 * 1024}));
            sink.done();
            return true;
        });
    });
    server.Get("/search", [](const httplib::Request& request, httplib::Response& response) {
        const int page = request.has_param("s")
                             ? std::atoi(request.get_param_value("s").c_str()) / demo::kListingsPerPage + 1
                             : 1;
        std::string body = demo::resultPage(request.get_param_value("q"), page);
        response.status = body.empty() ? 404 : 200;
        response.set_content(body, "text/html; charset=GBK");
    });
}

int serve(const std::optional<std::pair<std::string, std::string>>& tls, int delayMilliseconds)
{
    std::unique_ptr<httplib::Server> server;
    if (tls)
        server = std::make_unique<httplib::SSLServer>(tls->first.c_str(), tls->second.c_str());
    else
        server = std::make_unique<httplib::Server>();
    if (!server->is_valid())
        return 1;
    server->set_tcp_nodelay(true); // a kept-alive connection answers as promptly as a fresh one
    server->set_keep_alive_max_count(1000);
    addRoutes(*server);
    const int port = server->bind_to_any_port("127.0.0.1");
    if (port <= 0)
        return 1;
    std::thread listener([&] { server->listen_after_bind(); });
    std::optional<DelayingForwarder> forwarder;
    if (delayMilliseconds > 0)
        forwarder.emplace(port, std::chrono::milliseconds(delayMilliseconds));
    std::cout << (forwarder ? forwarder->port() : port) << std::endl; // the driver reads this line
    std::string ignored;
    std::getline(std::cin, ignored); // the driver closes our input when it is done
    forwarder.reset();
    server->stop();
    listener.join();
    return 0;
}

} // namespace
} // namespace torvash::bench

int main(int argc, char** argv)
{
    std::optional<std::pair<std::string, std::string>> tls;
    int delay = 0;
    const option options[] = {
        {"tls", required_argument, nullptr, 't'}, {"delay", required_argument, nullptr, 'd'}, {}};
    for (int chosen; (chosen = getopt_long(argc, argv, "", options, nullptr)) != -1;) {
        if (chosen == 't' && optind < argc)
            tls.emplace(optarg, argv[optind++]);
        else if (chosen == 'd')
            delay = std::atoi(optarg);
        else
            return 2;
    }
    return torvash::bench::serve(tls, delay);
}
