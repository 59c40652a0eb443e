// SPDX-License-Identifier: MIT
#include "DemoMarket.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace torvash::demo {

namespace {

// 上一页, 下一页, 人付款 ("paid"), 淘宝搜索 ("search")
constexpr std::string_view kPreviousPage = "\xC9\xCF\xD2\xBB\xD2\xB3";
constexpr std::string_view kNextPage = "\xCF\xC2\xD2\xBB\xD2\xB3";
constexpr std::string_view kPaid = "\xC8\xCB\xB8\xB6\xBF\xEE";
constexpr std::string_view kSearchTitle = "\xCC\xD4\xB1\xA6\xCB\xD1\xCB\xF7";
constexpr std::string_view kVerifyTitle = "\xB0\xB2\xC8\xAB\xD1\xE9\xD6\xA4";          // 安全验证
constexpr std::string_view kVerifyPrompt = "\xC7\xEB\xCD\xEA\xB3\xC9\xD1\xE9\xD6\xA4"; // 请完成验证
constexpr int kFewPagesModulus = 7; // one keyword in seven has fewer than 100 pages

/** FNV-1a: the same keyword and page always give the same page. */
uint64_t hashOf(std::string_view bytes, uint64_t seed = 1469598103934665603ULL)
{
    uint64_t hash = seed;
    for (const char c : bytes) {
        // Each byte is widened as unsigned char, so GBK bytes of 0x80 and above mix in as 128..255
        // rather than as sign-extended negative values.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

/** A small deterministic generator (xorshift) for one page. */
class PageRandom
{
public:
    // Or-ing in 1 keeps the state nonzero; a zero xorshift state would stay zero and yield only
    // zeros.
    explicit PageRandom(uint64_t seed) : m_state(seed | 1U) {}
    uint64_t next()
    {
        m_state ^= m_state << 13U;
        m_state ^= m_state >> 7U;
        m_state ^= m_state << 17U;
        return m_state;
    }
    // bound must be positive, and the result lies in 0..bound-1. For example, below(990) gives
    // 0..989, so listing prices run 9..998.
    int below(int bound) { return static_cast<int>(next() % static_cast<uint64_t>(bound)); }

    /** `count` common GBK characters (the first level of hanzi). */
    std::string hanzi(int count)
    {
        std::string text;
        for (int i = 0; i < count; ++i) {
            // The lead byte lies in 0xB0..0xD6, because below gives 0..38, and the trail byte in
            // 0xA1..0xFE. The result is therefore 2*count bytes long.
            text.push_back(static_cast<char>(0xB0 + below(0xD7 - 0xB0)));
            text.push_back(static_cast<char>(0xA1 + below(0xFE - 0xA1 + 1)));
        }
        return text;
    }

private:
    uint64_t m_state;
};

/** The keyword as the markup writes it inside a link: every byte outside plain ASCII escaped. */
std::string linkEscaped(std::string_view keyword)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    for (const char c : keyword) {
        const auto byte = static_cast<unsigned char>(c);
        // The byte is passed as unsigned char, which keeps bytes above 0x7F defined. In the
        // default C locale only ASCII letters and digits count as alphanumeric, so every GBK byte
        // is escaped: byte 0xB2 becomes "%B2" and a space becomes "%20".
        const bool plain = std::isalnum(byte) != 0 || c == '-' || c == '_' || c == '.';
        if (plain) {
            escaped.push_back(c);
        } else {
            escaped.push_back('%');
            escaped.push_back(kHex[byte >> 4U]);
            escaped.push_back(kHex[byte & 0x0FU]);
        }
    }
    return escaped;
}

/** The keyword as the markup writes it in text and attributes. */
std::string htmlEscaped(std::string_view text)
{
    std::string escaped;
    for (const char c : text) {
        // Only the characters that can break text or a double-quoted attribute are replaced. A
        // single quote passes through, as every attribute here is written in double quotes.
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        default:
            escaped.push_back(c);
        }
    }
    return escaped;
}

std::string pageLink(std::string_view keyword, int page)
{
    // The offset s counts listings, not pages. Page 3 gives s=88, and the /search handler turns
    // that back into 88/44+1 = 3. Page 1 carries no s, which the handler also reads as page 1.
    std::string link = "/search?q=" + linkEscaped(keyword) + "&tab=coefp";
    if (page > 1)
        link += "&s=" + std::to_string((page - 1) * kListingsPerPage);
    return link;
}

std::string listing(PageRandom& random, std::string_view keyword, const std::string& seller)
{
    // The id, price, sales count, shop number and location are drawn from one PageRandom in a
    // fixed order, so one seed always gives the same listing bytes.
    const std::string id = std::to_string(520000000000ULL + random.next() % 100000000000ULL);
    const std::string title = random.hanzi(2) + htmlEscaped(keyword) + random.hanzi(6 + random.below(8));
    return "<div class=\"item J_MouserOnverReq EventCanSelect\" data-category=\"auctions\">"
           "<div class=\"pic-box\"><a class=\"pic-link J_ClickStat\" data-nid=\"" +
           id + "\" href=\"//item.demo.test/item.htm?id=" + id +
           "\" target=\"_blank\"><img class=\"J_ItemPic img\" "
           "src=\"//img.demo.test/bao/" +
           id + ".jpg_180x180.jpg\" alt=\"" + title +
           "\"></a></div>"
           "<div class=\"price g_price\"><span>&yen;</span><strong>" +
           std::to_string(9 + random.below(990)) + ".00</strong></div><div class=\"deal-cnt\">" +
           std::to_string(random.below(9000)) + std::string(kPaid) +
           "</div><div class=\"row title\"><a title=\"" + title +
           "\" href=\"//item.demo.test/item.htm?id=" + id + "\" class=\"J_ClickStat\" target=\"_blank\">" +
           title +
           "</a></div>"
           "<div class=\"shop\"><a class=\"shopname J_MouseEneterLeave\" "
           "href=\"//store.demo.test/shop/view_shop.htm"
           "?user_number_id=" +
           std::to_string(random.below(99999999)) +
           "\" target=\"_blank\"><span class=\"dsrs\">"
           "</span><span>" +
           seller + "</span></a></div><div class=\"location\">" + random.hanzi(2) + "</div></div>\n";
}

/** The pager: a link back, the next page's link, and page numbers, their "&" written "&amp;" as a
 *  marketplace writes them. */
std::string pager(std::string_view keyword, int page, int lastPage)
{
    std::string html = "<div class=\"pager\"><ul class=\"items\">";
    // The first page shows the back label without a link. The last page gets no next-page item at
    // all, and that is what marks the end of the results.
    if (page == 1)
        html += "<li class=\"item prev prev-disabled\"><span>" + std::string(kPreviousPage) + "</span></li>";
    else
        html += "<li class=\"item prev\"><a class=\"J_Ajax num icon-tag\" href=\"" +
                htmlEscaped(pageLink(keyword, page - 1)) + "\">" + std::string(kPreviousPage) + "</a></li>";
    if (page < lastPage)
        html += "<li class=\"item next\"><a href=\"" + htmlEscaped(pageLink(keyword, page + 1)) +
                "\" class=\"J_Ajax num icon-tag\">" + std::string(kNextPage) + "</a></li>";
    // At most five numbers are listed, page-2..page+2 cut to 1..lastPage. Page 1 of 100 lists 1, 2
    // and 3; page 7 of 7 lists 5, 6 and 7.
    for (int number = std::max(1, page - 2); number <= std::min(lastPage, page + 2); ++number)
        html += "<li class=\"item\"><a class=\"J_Ajax num\" href=\"" +
                htmlEscaped(pageLink(keyword, number)) + "\">" + std::to_string(number) + "</a></li>";
    return html + "</ul></div>\n";
}

} // namespace

const std::vector<DemoSeller>& demoSellers()
{
    // 茶叶旗舰店, 小李的店, 老王茶庄, and one in ASCII
    static const std::vector<DemoSeller> sellers = {
        {"\xB2\xE8\xD2\xB6\xC6\xEC\xBD\xA2\xB5\xEA", {1, 7, 7, 7, 37}},
        {"\xD0\xA1\xC0\xEE\xB5\xC4\xB5\xEA", {1, 1}},
        {"\xC0\xCF\xCD\xF5\xB2\xE8\xD7\xAF", {55}},
        {"demo-shop", {2, 10, 100}},
    };
    // The table is a function-local static, built once on the first call and then read by
    // resultPage on the server thread.
    return sellers;
}

int pageCountFor(std::string_view keyword)
{
    if (keyword == kShortResults)
        return 7;
    const uint64_t hash = hashOf(keyword);
    // An empty keyword, and six hashes in seven, get the full 100 pages.
    if (keyword.empty() || hash % kFewPagesModulus != 0)
        return 100;
    // The rest get 10..89 pages. For example, a hash of 700 passes the modulus test and gives 10 +
    // (100 % 80) = 30.
    return 10 + static_cast<int>(hash / kFewPagesModulus % 80);
}

namespace {

/** Where a demo seller's listing of `page` stands on `day`: up to two pages away, never off the results. */
int pageOnDay(const DemoSeller& seller, int page, int day, int lastPage)
{
    // Day 0 keeps each listing on its listed page even past lastPage, where it then shows nowhere.
    // A seller listed on page 37 is absent from a 7-page keyword on day 0.
    if (day == 0)
        return page;
    // The shift in -2..2 depends only on the seller's name and the day, so all of a seller's
    // listings move together. Clamping keeps them on the results: a shifted page-37 entry of a
    // 7-page keyword lands on page 7.
    const int shift = static_cast<int>(hashOf(seller.name, static_cast<uint64_t>(day)) % 5) - 2;
    return std::clamp(page + shift, 1, lastPage);
}

} // namespace

std::string resultPage(std::string_view keyword, int page, int day)
{
    const int lastPage = pageCountFor(keyword);
    // Page 0, negative pages and pages past the end return empty before anything is built; the
    // handler serves that as a 404.
    if (page < 1 || page > lastPage)
        return {};
    if (keyword == kVerification && page == kVerificationPage)
        return "<!DOCTYPE html><html><head><meta charset=\"gbk\"><title>" + std::string(kVerifyTitle) +
               "</title></head><body><div id=\"verify\"><p>" + std::string(kVerifyPrompt) +
               "</p><div class=\"slider\"></div></div></body></html>\n";
    // The seed depends on keyword and page, not the day. Slots filled by demo sellers skip the
    // random name draw, though, so moving a seller changes the draws of the listings after it.
    PageRandom random(hashOf(keyword, static_cast<uint64_t>(page) * 0x9E3779B97F4A7C15ULL));

    // Which slots the demo sellers take on this page, spread over the page.
    std::vector<std::string> sellers(kListingsPerPage);
    int placed = 0;
    for (const DemoSeller& seller : demoSellers())
        for (const int onPage : seller.pages)
            if (pageOnDay(seller, onPage, day, lastPage) == page)
                sellers[static_cast<size_t>((placed++ * 13 + 3 + day * 5) % kListingsPerPage)] = seller.name;
    // The busy shop takes the slot the next placement would get, without advancing placed, and
    // only on odd pages: 50 listings over 100 pages.
    if (keyword == kBusyShopKeyword && page % 2 == 1)
        sellers[static_cast<size_t>((placed * 13 + 3 + day * 5) % kListingsPerPage)] = std::string(kBusyShop);

    std::string html = "<!DOCTYPE html><html><head><meta charset=\"gbk\"><title>" + htmlEscaped(keyword) +
                       "_" + std::string(kSearchTitle) +
                       "</title><link rel=\"stylesheet\" href=\"//g.demo.test/srp.css\">"
                       "</head><body><div id=\"main\"><div class=\"m-itemlist\"><div class=\"items\">\n";
    for (std::string& seller : sellers) {
        // Empty slots are named in slot order, so the draws stay deterministic.
        if (seller.empty())
            seller = random.hanzi(2 + random.below(3)) + "\xB5\xEA"; // ...店
        html += listing(random, keyword, seller);
    }
    html += "</div></div>\n" + pager(keyword, page, lastPage) + "</div></body></html>\n";
    return html;
}

std::string frontPage()
{
    return "<!DOCTYPE html><html><head><meta charset=\"gbk\"><title>" + std::string(kSearchTitle) +
           "</title></head><body><form action=\"/search\"><input name=\"q\"><input type=\"hidden\" "
           "name=\"tab\" "
           "value=\"coefp\"></form></body></html>\n";
}

struct DemoMarket::Server
{
    httplib::Server http;
    std::thread thread;
    std::mutex lock;
    // This counter is guarded by the mutex rather than atomic, because reading it and incrementing
    // it must happen together.
    int flakyAnswers = 0; // requests for the page of kFlakyPage that fails every other time
    // These two are atomic because setDay and failPage are called from other threads while
    // handlers read them on the server thread.
    std::atomic<int> day = 0;
    std::atomic<int> failingPage = 0;
};

int DemoMarket::demoStatus(Server& server, std::string_view keyword, int page)
{
    // A page set by failPage answers 503 for every keyword, and this is checked before the flaky
    // case. The value 0 matches no page the pager links to.
    if ((keyword == kAlwaysFailing && page == kFailingPage) || page == server.failingPage)
        return 503;
    if (keyword != kFlaky || page != kFailingPage)
        return 200;
    const std::scoped_lock guard(server.lock);
    // The counter is shared by every client and connection. Requests 1, 3, 5 and so on to that
    // page fail, and requests 2, 4, 6 and so on succeed.
    return server.flakyAnswers++ % 2 == 0 ? 503 : 200; // the first try fails, its retry comes through
}

DemoMarket::DemoMarket() : m_server(std::make_unique<Server>())
{
    httplib::Server& http = m_server->http;
    // A kept-alive connection answers as promptly as a fresh one only without Nagle's wait for the
    // client's delayed acknowledgement, and a run's hundred pages fit one connection.
    http.set_tcp_nodelay(true);
    http.set_keep_alive_max_count(1000);
    http.set_keep_alive_timeout(1); // stopping waits out an idle kept-alive connection
    // The handler uses this on the server thread. The destructor's stop() joins that thread before
    // m_server is destroyed.
    http.Get("/search", [this](const httplib::Request& request, httplib::Response& response) {
        const std::string keyword = request.get_param_value("q");
        // A missing s gives page 1, and so does unreadable text, since atoi then returns 0.
        const int page = request.has_param("s")
                             ? std::atoi(request.get_param_value("s").c_str()) / kListingsPerPage + 1
                             : 1;
        // The demo's failures are checked before the page is built.
        if (const int status = demoStatus(*m_server, keyword, page); status != 200) {
            response.status = status;
            response.set_content("<html><body>busy</body></html>", "text/html; charset=GBK");
            return;
        }
        std::string body = resultPage(keyword, page, m_server->day);
        if (body.empty()) {
            response.status = 404;
            body = frontPage();
        }
        response.set_header("Set-Cookie", "cna=demo" + std::to_string(hashOf(keyword) % 100000) +
                                              "; Path=/; Expires=Fri, 01 Jan 2100 00:00:00 GMT");
        response.set_header("Set-Cookie", "_tb_token_=demo; Path=/");
        response.set_content(body, "text/html; charset=GBK");
    });
    http.Get("/", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(frontPage(), "text/html; charset=GBK");
    });
}

DemoMarket::~DemoMarket()
{
    stop();
}

int DemoMarket::bind(int port)
{
    // With port 0 the library picks a free port, and the one it returns is recorded. Otherwise the
    // requested port is recorded only if binding succeeds, and -1 is recorded on failure, which
    // root() then shows.
    m_port = port == 0 ? m_server->http.bind_to_any_port("127.0.0.1")
                       : (m_server->http.bind_to_port("127.0.0.1", port) ? port : -1);
    return m_port;
}

void DemoMarket::run()
{
    m_server->http.listen_after_bind();
}

void DemoMarket::setDay(int day)
{
    m_server->day = day;
}

void DemoMarket::failPage(int page)
{
    m_server->failingPage = page;
}

void DemoMarket::start()
{
    // run() blocks, so it runs on its own thread. The loop then waits up to 500 x 10 ms = 5 s for
    // the server to report it is running, and returns after that either way.
    m_server->thread = std::thread([this] { run(); });
    for (int tries = 0; !m_server->http.is_running() && tries < 500; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void DemoMarket::stop()
{
    // http.stop() ends run()'s loop and the join waits for the thread to finish. The joinable
    // check lets the destructor call stop() again after an explicit stop().
    m_server->http.stop();
    if (m_server->thread.joinable())
        m_server->thread.join();
}

std::string DemoMarket::root() const
{
    return "http://127.0.0.1:" + std::to_string(m_port);
}

} // namespace torvash::demo
