// SPDX-License-Identifier: MIT
#include "fetch/RequestWorker.h"

#include "fetch/Address.h"
#include "fetch/RequestHeaders.h"
#include "text/TextOperations.h"

#include <algorithm>
#include <array>
#include <new>
#include <optional>
#include <string>

namespace torvash {

namespace {

constexpr TextView kUserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
constexpr std::string_view kAccept = "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, "
                                     "application/x-shockwave-flash, application/vnd.ms-excel, "
                                     "application/vnd.ms-powerpoint, application/msword, */*";
constexpr std::string_view kAcceptLanguage = "zh-cn";
constexpr std::string_view kFormContentType = "application/x-www-form-urlencoded";
constexpr TextView kContentLengthName = "Content-Length: ";
constexpr TextView kSetCookieName = "set-cookie:";
constexpr TextView kProtocolVersion = "HTTP/1.1";
constexpr int32_t kHeaderBufferSize = 1024;
constexpr int32_t kReadSize = 512;

/** A handle closed when it goes out of scope, unless closed before. */
class OpenHandle
{
public:
    OpenHandle(HttpLayer& http, HttpHandle handle) : m_http(http), m_handle(handle) {}
    OpenHandle(const OpenHandle&) = delete;
    OpenHandle& operator=(const OpenHandle&) = delete;
    ~OpenHandle() { close(); }

    [[nodiscard]] HttpHandle get() const { return m_handle; }
    explicit operator bool() const { return static_cast<bool>(m_handle); }
    void close()
    {
        if (m_handle)
            m_http.closeHandle(m_handle);
        m_handle = {};
    }

private:
    HttpLayer& m_http;
    HttpHandle m_handle;
};

/** A text the caller may leave blank: spaces alone count as none. */
std::optional<TextView> unlessBlank(const Text& text)
{
    if (RemoveAllSpaces(text).empty())
        return std::nullopt;
    return TextView(text);
}

std::optional<TextView> unlessEmpty(const Text& text)
{
    if (text.empty())
        return std::nullopt;
    return TextView(text);
}

/** The caller's header lines, then each default line whose header name they lack, then for a POST with
 *  a body its form type unless given and always its own length; nothing when a line is refused. The
 *  Referer is the address as its request goes out, so no byte of it starts a line of its own. */
std::optional<Text> requestHeaders(const FetchJob& job, bool withBody)
{
    RequestHeaders headers;
    if (!headers.addLines(job.extraHeaders.bytes()))
        return std::nullopt;
    const std::optional<std::string> referer = requestedAddress(job.address);
    bool ok = referer.has_value();
    if (ok && !headers.mentions("Accept"))
        ok = headers.add("Accept", kAccept);
    if (ok && !headers.mentions("Referer"))
        ok = headers.add("Referer", *referer);
    if (ok && !headers.mentions("Accept-Language"))
        ok = headers.add("Accept-Language", kAcceptLanguage);
    if (ok && withBody && !headers.mentions("Content-Type"))
        ok = headers.add("Content-Type", kFormContentType);
    // Always, even when the caller's lines hold a length already.
    if (ok && withBody)
        ok = headers.add("Content-Length", std::to_string(job.body.bytes().size()));
    if (!ok)
        return std::nullopt;
    return Text(headers.text());
}

enum class SendForm
{
    Get,
    Post,
    Unsupported,
};

SendForm sendFormOf(const Text& verb)
{
    if (verb.empty() || CompareText(ToUpper(verb), "GET") == 0)
        return SendForm::Get;
    if (CompareText(ToUpper(verb), "POST") == 0)
        return SendForm::Post;
    return SendForm::Unsupported;
}

/** The raw header block, or the 1024 spaces the buffer starts as when the block is not delivered. */
Text responseHeaders(HttpLayer& http, HttpHandle request)
{
    std::array<char, kHeaderBufferSize + 1> buffer{}; // one more, so that a full buffer still ends in NUL
    const Text blank = BlankText(kHeaderBufferSize);
    std::copy(blank.bytes().begin(), blank.bytes().end(), buffer.begin());
    http.queryRawHeaders(request, std::span<char>(buffer.data(), kHeaderBufferSize));
    return Text(std::string_view(buffer.data(), buffer.size()));
}

/** The number after the last "Content-Length: ", or 0 without one. */
int32_t expectedLength(const Text& headerText)
{
    const int32_t p = FindTextReverse(headerText, kContentLengthName, Case::Exact);
    if (p == -1)
        return 0;
    return ToInteger(RightText(headerText, TextLength(headerText) - p - (kContentLengthName.length() - 1)));
}

struct Body
{
    Bytes bytes;
    bool tooLarge = false;
};

/** Reads the body to its end or a failed read, one progress call per read; past the cap, or when its
 *  memory cannot be had, it stops as too large. Each read goes straight into the room at the body's
 *  end, of which only what the read wrote is kept. */
Body readBody(HttpLayer& http, HttpHandle request, int32_t expected, const ProgressRoutine& progress)
{
    Body body;
    for (;;) {
        std::span<char> room;
        try {
            room = body.bytes.roomAtEnd(kReadSize);
        } catch (const std::bad_alloc&) {
            body.tooLarge = true;
            return body;
        }
        const int32_t count = std::clamp(http.readBody(request, room), 0, kReadSize);
        if (body.bytes.size() + count > kBodyCap) {
            body.tooLarge = true;
            return body;
        }
        body.bytes.keepWritten(static_cast<size_t>(count));
        if (progress)
            progress(expected, static_cast<intptr_t>(body.bytes.size()), 0, 0);
        if (count == 0)
            return body;
    }
}

/** The final status's class decides: anything but 2xx is a failure whose body still comes back. */
TransferOutcome judged(TransferOutcome outcome)
{
    if (outcome.failure == FetchFailure::None && (outcome.status < 200 || outcome.status > 299))
        outcome.failure = FetchFailure::HttpStatus;
    return outcome;
}

/** Hands the cookie of every "Set-Cookie:" line (the name at the start of the line, in any letter
 *  case) to the platform's store, in header order. */
void storeCookies(HttpLayer& http, const Text& headerText, const Text& address)
{
    const std::string_view text = headerText.bytes();
    for (size_t lineStart = 0; lineStart < text.size();) {
        const size_t feed = std::min(text.find('\n', lineStart), text.size());
        const size_t lineEnd = feed > lineStart && text[feed - 1] == '\r' ? feed - 1 : feed;
        const Text line(text.substr(lineStart, lineEnd - lineStart));
        lineStart = feed + 1;
        if (CompareText(ToLower(LeftText(line, kSetCookieName.length())), kSetCookieName) != 0)
            continue;
        const Text cookie = TrimBothEnds(RemoveTextAt(line, 1, kSetCookieName.length()));
        const int32_t equals = FindText(cookie, "=", Case::Exact);
        const Text name = LeftText(cookie, equals - 1);
        const Text data = RightText(cookie, TextLength(cookie) - equals);
        http.setCookie(address, unlessEmpty(name), data);
    }
}

FetchReply stoppedEarly(FetchFailure failure)
{
    FetchReply reply;
    reply.outcome.failure = failure;
    return reply;
}

} // namespace

FetchReply RequestWorker(const FetchJob& job, HttpLayer& http, const SessionLimits& limits,
                         const ProgressRoutine& progress)
{
    // Before anything is sent: a host part such as "user@host" would take the request elsewhere, and a
    // header line that would hold a line break, another.
    if (!isAcceptableHost(HostOfAddress(job.address, true)))
        return stoppedEarly(FetchFailure::RefusedAddress);
    const SendForm form = sendFormOf(job.verb);
    const std::optional<Text> headers = requestHeaders(job, form == SendForm::Post && !job.body.empty());
    if (!headers)
        return stoppedEarly(FetchFailure::RefusedAddress);
    const Text host = HostOfAddress(job.address, false);
    const Text path = PathOfAddress(job.address);

    const Text proxyList = ConcatText("http=", job.proxy);
    const bool viaProxy = unlessBlank(job.proxy).has_value();
    OpenHandle session(
        http,
        http.openSession(kUserAgent, viaProxy ? std::optional<TextView>(proxyList) : std::nullopt, limits));
    if (!session)
        return stoppedEarly(FetchFailure::Broken);
    OpenHandle connection(http, http.connect(session.get(), host, PortOfAddress(job.address),
                                             unlessBlank(job.userName), unlessBlank(job.password)));
    if (!connection)
        return stoppedEarly(FetchFailure::CannotConnect);
    OpenHandle request(http, http.openRequest(connection.get(), unlessEmpty(job.verb), path, kProtocolVersion,
                                              RequestMode{.secure = isSecureAddress(job.address)}));
    if (!request)
        return stoppedEarly(FetchFailure::Broken);

    if (form == SendForm::Unsupported)
        return stoppedEarly(FetchFailure::Unsupported);
    const bool withBody = form == SendForm::Post && !job.body.empty();
    http.sendRequest(request.get(), *headers, withBody ? std::optional<TextView>(job.body) : std::nullopt);

    FetchReply reply{FetchReply::kMarker, responseHeaders(http, request.get()), {}, {}};
    Body body = readBody(http, request.get(), expectedLength(reply.headerText), progress);
    reply.body = std::move(body.bytes);
    reply.outcome = judged(http.queryOutcome(request.get()));
    if (body.tooLarge)
        reply.outcome.failure = FetchFailure::TooLarge;

    request.close();
    connection.close();
    session.close();
    storeCookies(http, reply.headerText,
                 ConcatText(isSecureAddress(job.address) ? "https://" : "http://", host));
    return reply;
}

} // namespace torvash
