// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

/*
 * The demo marketplace: deterministic GBK result pages for any keyword, in the markup the scanner
 * reads, with a few demo sellers on known pages. It serves the demo, the integration tests and the
 * benchmarks, on loopback only.
 */
namespace torvash::demo {

inline constexpr int kListingsPerPage = 44;
/** Keywords (GBK) that show the ways a run can end: 白茶's results end at page 7; 红茶's page 5 answers
 *  503 every other time, so its retry brings it; 绿茶's page 5 always answers 503. */
inline constexpr std::string_view kShortResults = "\xB0\xD7\xB2\xE8";
inline constexpr std::string_view kFlaky = "\xBA\xEC\xB2\xE8";
inline constexpr std::string_view kAlwaysFailing = "\xC2\xCC\xB2\xE8";
inline constexpr int kFailingPage = 5;
/** 乌龙's page 3 is a verification page with status 200: no listings and no pager, the way a
 *  marketplace answers a search it wants a person to confirm first; the run shows it as "页面没有商品"
 *  and ends there. */
inline constexpr std::string_view kVerification = "\xCE\xDA\xC1\xFA";
inline constexpr int kVerificationPage = 3;
/** 铁观音's results have a busy shop, 铁观音茶行, with a listing on every other page: 50 in all. */
inline constexpr std::string_view kBusyShopKeyword = "\xCC\xFA\xB9\xDB\xD2\xF4";
inline constexpr std::string_view kBusyShop = "\xCC\xFA\xB9\xDB\xD2\xF4\xB2\xE8\xD0\xD0";
inline constexpr int kDefaultPort = 8765;

/** A demo seller (GBK name) and the pages it stands on; several entries of a page mean several
 *  listings there. */
struct DemoSeller
{
    std::string name;
    std::vector<int> pages;
};

const std::vector<DemoSeller>& demoSellers();

/** How many result pages a keyword has: 100 for most, fewer for some, so that the last page has no
 *  next-page link. */
int pageCountFor(std::string_view keyword);

/**
 * Result page `page` (1-based) for `keyword` (GBK bytes), or an empty string past the last page, on
 * `day` of the demo's calendar: on day 0 the demo sellers stand where they always have; on other days
 * each stands up to two pages higher or lower, at other places on its pages, as shops do from one day to
 * the next.
 */
std::string resultPage(std::string_view keyword, int page, int day = 0);

/** The site's front page, which holds no results. */
std::string frontPage();

/** The server on 127.0.0.1. */
class DemoMarket
{
public:
    DemoMarket();
    ~DemoMarket();
    DemoMarket(const DemoMarket&) = delete;
    DemoMarket& operator=(const DemoMarket&) = delete;

    /** Binds 127.0.0.1:`port` (0: a free port); the port bound, or -1. */
    int bind(int port);
    /** Serves until stop() is called, from any thread. */
    void run();
    void stop();
    /** The day of the demo's calendar its pages show from now on (see resultPage); from any thread. */
    void setDay(int day);
    /** Page `page` of every keyword answers 503 from now on, as a marketplace does when it is down for a
     *  while; 0: none does. From any thread. */
    void failPage(int page);
    /** Starts serving on a thread of its own, for tests. */
    void start();
    /** "http://127.0.0.1:port" */
    [[nodiscard]] std::string root() const;

private:
    struct Server;
    /** The status a request for `page` of `keyword` gets where the demo shows a failure, or 200. */
    static int demoStatus(Server& server, std::string_view keyword, int page);

    std::unique_ptr<Server> m_server;
    int m_port = -1;
};

} // namespace torvash::demo
