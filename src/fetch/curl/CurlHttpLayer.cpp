// SPDX-License-Identifier: MIT
#include "fetch/curl/CurlHttpLayer.h"

#include "fetch/HandleObject.h"
#include "fetch/curl/CurlCookieStore.h"
#include "fetch/curl/CurlTransfer.h"

#include <curl/curl.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace torvash {

CurlGlobal::CurlGlobal()
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
}

CurlGlobal::~CurlGlobal()
{
    curl_global_cleanup();
}

/**
 * Multi handles that are not in use, each with the connections its last session left open. A session
 * takes one for its requests and gives it back when it closes, so the next page of a run goes out on
 * the connection the last one came in on.
 */
class CurlHttpLayer::MultiPool
{
public:
    /** A multi handle of the caller's own until it gives it back; null when none can be made. */
    CurlMultiHandle take()
    {
        {
            const std::scoped_lock guard(m_lock);
            if (!m_idle.empty()) {
                CurlMultiHandle multi = std::move(m_idle.back());
                m_idle.pop_back();
                return multi;
            }
        }
        return makeCurlMulti();
    }

    void giveBack(CurlMultiHandle multi)
    {
        const std::scoped_lock guard(m_lock);
        m_idle.push_back(std::move(multi));
    }

private:
    std::mutex m_lock;
    std::vector<CurlMultiHandle> m_idle;
};

namespace {

struct Session final : HandleObject
{
    Session() : HandleObject(Kind::Session) {}
    TransferSession transfers;
};

struct Connection final : HandleObject
{
    Connection() : HandleObject(Kind::Connection) {}
    TransferConnection transfers;
};

struct Request final : HandleObject
{
    Request(const TransferConnection& connection, std::string verb, std::string path, RequestMode mode)
        : HandleObject(Kind::Request)
        , transfer(connection, std::move(verb), std::move(path), mode)
    {}
    CurlTransfer transfer;
};

} // namespace

CurlHttpLayer::CurlHttpLayer(CurlHttpSettings settings)
    : m_settings(std::move(settings))
    , m_cookies(std::make_unique<CurlCookieStore>(m_settings.cookieFile))
    , m_multis(std::make_unique<MultiPool>())
{}

CurlHttpLayer::~CurlHttpLayer() = default;

std::filesystem::path CurlHttpLayer::defaultCookieFile()
{
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && *dataHome == '/')
        return std::filesystem::path(dataHome) / "torvash" / "cookies.txt";
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0')
        return {};
    return std::filesystem::path(home) / ".local" / "share" / "torvash" / "cookies.txt";
}

HttpHandle CurlHttpLayer::openSession(TextView userAgent, std::optional<TextView> proxyList,
                                      const SessionLimits& limits)
{
    auto session = std::make_unique<Session>();
    session->transfers.userAgent = std::string(userAgent.bytes());
    if (proxyList) {
        // "http=HOST:PORT": the proxy for the requests, reached over plain HTTP.
        std::string_view list = proxyList->bytes();
        if (list.starts_with("http="))
            list.remove_prefix(5);
        session->transfers.proxy = "http://" + std::string(list.substr(0, list.find(' ')));
    }
    session->transfers.limits = limits;
    session->transfers.multi = m_multis->take();
    if (session->transfers.multi == nullptr)
        return {};
    return HttpHandle(session.release());
}

HttpHandle CurlHttpLayer::connect(HttpHandle session, TextView host, int32_t port,
                                  std::optional<TextView> userName, std::optional<TextView> password)
{
    const auto* owner = objectOf<Session>(session, HandleObject::Kind::Session);
    if (owner == nullptr)
        return {};
    auto connection = std::make_unique<Connection>();
    connection->transfers.session = &owner->transfers;
    connection->transfers.host = std::string(host.bytes());
    connection->transfers.port = port;
    if (userName)
        connection->transfers.userName = std::string(userName->bytes());
    if (password)
        connection->transfers.password = std::string(password->bytes());
    return HttpHandle(connection.release());
}

HttpHandle CurlHttpLayer::openRequest(HttpHandle connection, std::optional<TextView> verb, TextView path,
                                      TextView, RequestMode mode)
{
    // libcurl keeps no cache, so `reload` asks for nothing more; the version is HTTP/1.1, or HTTP/2
    // where a TLS server offers it.
    const auto* owner = objectOf<Connection>(connection, HandleObject::Kind::Connection);
    if (owner == nullptr)
        return {};
    auto request = std::make_unique<Request>(owner->transfers, std::string(verb.value_or("").bytes()),
                                             std::string(path.bytes()), mode);
    if (!request->transfer.usable())
        return {};
    return HttpHandle(request.release());
}

void CurlHttpLayer::sendRequest(HttpHandle request, TextView headerLines, std::optional<TextView> body)
{
    if (auto* open = objectOf<Request>(request, HandleObject::Kind::Request)) {
        open->transfer.send(TransferSetting{*m_cookies, m_settings.certificateAuthorities},
                            headerLines.bytes(),
                            body ? std::optional<std::string_view>(body->bytes()) : std::nullopt);
    }
}

void CurlHttpLayer::queryRawHeaders(HttpHandle request, std::span<char> buffer)
{
    if (const auto* open = objectOf<Request>(request, HandleObject::Kind::Request))
        open->transfer.queryRawHeaders(buffer);
}

int32_t CurlHttpLayer::readBody(HttpHandle request, std::span<char> buffer)
{
    auto* open = objectOf<Request>(request, HandleObject::Kind::Request);
    return open == nullptr ? 0 : open->transfer.read(buffer);
}

TransferOutcome CurlHttpLayer::queryOutcome(HttpHandle request)
{
    const auto* open = objectOf<Request>(request, HandleObject::Kind::Request);
    return open == nullptr ? TransferOutcome{FetchFailure::Broken, 0} : open->transfer.outcome();
}

void CurlHttpLayer::closeHandle(HttpHandle handle)
{
    auto* object = static_cast<HandleObject*>(handle.object());
    if (object == nullptr)
        return;
    if (object->kind == HandleObject::Kind::Session) {
        m_multis->giveBack(std::move(static_cast<Session*>(object)->transfers.multi));
        m_cookies->save(CurlCookieStore::Save::Unless);
    }
    delete object;
}

void CurlHttpLayer::setCookie(TextView, std::optional<TextView>, TextView)
{
    // libcurl's engine stored every cookie of the response while the transfer ran, redirects' included,
    // each for the host that answered and only where its domain and public-suffix checks allowed it.
    // Adding them again here would store them twice, and for the first host rather than the answering
    // one.
}

void CurlHttpLayer::saveCookies()
{
    m_cookies->save(CurlCookieStore::Save::Now);
}

} // namespace torvash
