// SPDX-License-Identifier: MIT
// Random hosts, outcomes, header blocks and bodies played by the recording HTTP layer: a host part that
// is not a plain host name opens nothing; otherwise the worker connects to the host and port the
// address names, in its scheme, returns with every handle it opened closed, replies with the header
// block, the bytes handed out and the layer's outcome judged by its status, reports progress against
// the last "Content-Length: " and stores the cookie of every line that starts with "Set-Cookie:".
#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "PlainNumber.h"
#include "fakes/RecordingHttpLayer.h"
#include "fetch/RequestWorker.h"
#include "support/PlainWalk.h"
#include "text/TextOperations.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using ProgressCalls = std::vector<std::pair<intptr_t, intptr_t>>;

constexpr std::string_view kPath = "/search?q=shoes";
constexpr size_t kHeaderBufferSize = 1024;
constexpr size_t kReadSize = 512;
constexpr int kFailureCount = static_cast<int>(torvash::FetchFailure::Unsupported) + 1;

/** Where a request for the address should go, worked out byte by byte; `accepted` false when the host
 *  part is not a host name with an optional port of 1 to 65535. */
struct PlainTarget
{
    bool accepted = false;
    std::string host; // lower-cased, without port
    int32_t port = 0;
    std::string path;
};

bool isHostNameByte(char byte)
{
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
           byte == '.' || byte == '-' || byte == '_';
}

/** `afterScheme` is the address past its "http://" or "https://", cut at any NUL. A host part with a
 *  byte of 0x80 or more is refused, so the walk by characters and the plain bytes agree wherever the
 *  host is accepted. */
PlainTarget plainTarget(std::string_view afterScheme, bool secure)
{
    const size_t slash = afterScheme.find('/');
    const std::string_view hostText = afterScheme.substr(0, slash);
    const size_t colon = hostText.find(':');
    const std::string_view name = hostText.substr(0, colon);
    PlainTarget target;
    if (name.empty() || !std::ranges::all_of(name, isHostNameByte))
        return target;
    target.port = secure ? 443 : 80;
    if (colon != std::string_view::npos) {
        const std::string_view digits = hostText.substr(colon + 1);
        if (digits.empty() || digits.size() > 5 ||
            !std::ranges::all_of(digits, torvash::plainnumber::isDigit))
            return target;
        target.port = std::stoi(std::string(digits));
        if (target.port < 1 || target.port > 65535)
            return target;
    }
    target.accepted = true;
    for (const char byte : name)
        target.host.push_back(byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte + 0x20) : byte);
    target.path = slash == std::string_view::npos ? "/" : std::string(afterScheme.substr(slash));
    return target;
}

/** The header text the worker should keep: the block up to its first NUL when it fits the buffer with
 *  a NUL after it, else the spaces the buffer was filled with. */
std::string headerTextOf(const std::optional<std::string>& block)
{
    if (!block || block->size() + 1 > kHeaderBufferSize)
        return std::string(kHeaderBufferSize, ' ');
    return block->substr(0, block->find('\0'));
}

int32_t plainExpectedLength(std::string_view headerText)
{
    const int32_t at = torvash::plainwalk::plainFindReverse(headerText, "Content-Length: ", false);
    if (at == -1)
        return 0;
    return torvash::plainnumber::readInteger(headerText.substr(static_cast<size_t>(at - 1) + 16));
}

bool startsWithSetCookie(std::string_view line)
{
    constexpr std::string_view kName = "set-cookie:";
    if (line.size() < kName.size())
        return false;
    for (size_t i = 0; i < kName.size(); ++i) {
        const char byte = line[i];
        if ((byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte + 0x20) : byte) != kName[i])
            return false;
    }
    return true;
}

std::vector<std::string> plainCookieCalls(std::string_view headerText, const std::string& cookieAddress)
{
    std::vector<std::string> calls;
    for (size_t start = 0; start < headerText.size();) {
        const size_t feed = std::min(headerText.find('\n', start), headerText.size());
        std::string_view line = headerText.substr(start, feed - start);
        start = feed + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!startsWithSetCookie(line))
            continue;
        // TrimBothEnds is held to a plain trim by the text operations target.
        const std::string cookie(torvash::TrimBothEnds(torvash::Text(line.substr(11))).bytes());
        const int32_t equals = torvash::plainwalk::plainFind(cookie, "=", 1, false);
        const std::string name = equals == -1 ? "" : cookie.substr(0, static_cast<size_t>(equals - 1));
        const std::string data = equals == -1 ? cookie : cookie.substr(static_cast<size_t>(equals));
        calls.push_back("setCookie(\"" + cookieAddress + "\", " +
                        (name.empty() ? "<null>" : "\"" + name + "\"") + ", \"" + data + "\")");
    }
    return calls;
}

bool startsWith(const std::string& call, std::string_view name)
{
    return std::string_view(call).starts_with(name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace torvash;
    if (size < 4)
        return 0;
    // Byte 0: which open fails, whether the scheme is https, whether a progress routine is set and
    // whether the header query delivers; byte 1: the host part's length, then the host part; the layer's
    // failure, and its status in two bytes; two bytes of the header block's length, then the block; a
    // count of read sizes, the sizes, and the body.
    FuzzInput input(data, size);
    const uint8_t flags = input.byte();
    const std::string_view hostText = input.cut(input.byte() % 32);
    const auto layerFailure = static_cast<FetchFailure>(input.byte() % kFailureCount);
    int32_t layerStatus = input.byte() << 8;
    layerStatus |= input.byte();
    size_t blockLength = size_t{input.byte()} << 8U;
    blockLength = (blockLength | input.byte()) % (input.rest().size() + 1);
    const std::string_view block = input.cut(blockLength);
    const size_t sizeCount = input.byte() % 17;
    const std::string_view sizes = input.cut(sizeCount);

    RecordingHttpLayer::Script script;
    const int failingOpen = flags % 8 >= 5 ? flags % 8 - 4 : 0; // 1 session, 2 connection, 3 request
    script.sessionFails = failingOpen == 1;
    script.connectFails = failingOpen == 2;
    script.requestFails = failingOpen == 3;
    const bool secure = (flags & 0x08U) != 0;
    const bool withProgress = (flags & 0x10U) == 0;
    script.headerBlock = (flags & 0x20U) == 0 ? std::optional<std::string>(block) : std::nullopt;
    script.outcome = {layerFailure, layerStatus};
    for (const char sizeByte : sizes) {
        const size_t wanted = static_cast<uint8_t>(sizeByte) * (kReadSize + 1) / 256; // 0 to 512
        script.reads.emplace_back(input.cut(wanted));
    }
    while (!input.rest().empty())
        script.reads.emplace_back(input.cut(kReadSize));
    const std::optional<std::string> headerBlock = script.headerBlock;
    const std::vector<std::string> reads = script.reads;

    const std::string scheme = secure ? "https://" : "http://";
    FetchJob job;
    job.address = Text(std::string_view(scheme + std::string(hostText) + std::string(kPath)));
    const PlainTarget target = plainTarget(job.address.bytes().substr(scheme.size()), secure);

    RecordingHttpLayer http(std::move(script));
    ProgressCalls progressCalls;
    const ProgressRoutine progress = [&](intptr_t expected, intptr_t received, intptr_t, intptr_t) {
        progressCalls.emplace_back(expected, received);
        return intptr_t{0};
    };
    const FetchReply reply =
        RequestWorker(job, http, SessionLimits{}, withProgress ? progress : ProgressRoutine{});
    const std::vector<std::string> calls = http.calls();
    const bool replied = reply.marker.bytes() == FetchReply::kMarker;

    if (!target.accepted) {
        require(calls.empty());
        require(!replied && reply.outcome.failure == FetchFailure::RefusedAddress);
        require(progressCalls.empty());
        return 0;
    }
    // Handles are numbered in opening order; each is closed once, the latest first.
    uintptr_t opened = 0;
    std::vector<std::string> closes;
    size_t firstClose = calls.size();
    size_t lastClose = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
        if (startsWith(calls[i], "openSession(") || startsWith(calls[i], "connect(") ||
            startsWith(calls[i], "openRequest("))
            ++opened;
        if (startsWith(calls[i], "closeHandle(")) {
            closes.push_back(calls[i]);
            firstClose = std::min(firstClose, i);
            lastClose = i;
        }
    }
    if (failingOpen != 1)
        require(calls.size() >= 2 && calls[1] == "connect(1, \"" + target.host + "\", " +
                                                     std::to_string(target.port) + ", <null>, <null>)");
    if (failingOpen != 0) {
        require(opened == static_cast<uintptr_t>(failingOpen));
        --opened;
    }
    require(closes.size() == opened);
    for (size_t i = 0; i < closes.size(); ++i)
        require(closes[i] == "closeHandle(" + std::to_string(opened - i) + ")");

    if (failingOpen != 0) {
        require(!replied && reply.body.size() == 0);
        require(reply.outcome.failure ==
                (failingOpen == 2 ? FetchFailure::CannotConnect : FetchFailure::Broken));
        require(progressCalls.empty());
        return 0;
    }
    require(calls[2] == "openRequest(2, <null>, \"" + target.path + "\", \"HTTP/1.1\", " +
                            (secure ? "secure" : "plain") + ", reload)");
    require(replied);
    const std::string headerText = headerTextOf(headerBlock);
    require(reply.headerText.bytes() == headerText);
    const bool statusOk = layerStatus >= 200 && layerStatus <= 299;
    const FetchFailure expectedFailure =
        layerFailure == FetchFailure::None && !statusOk ? FetchFailure::HttpStatus : layerFailure;
    require(reply.outcome.failure == expectedFailure);
    require(reply.outcome.status == layerStatus);

    // The worker reads until a read hands back nothing, and then asks how the request ended.
    std::string body;
    std::vector<std::string> readCalls;
    ProgressCalls expectedProgress;
    const int32_t expectedLength = plainExpectedLength(headerText);
    for (size_t i = 0;; ++i) {
        const size_t count = i < reads.size() ? reads[i].size() : 0;
        body += i < reads.size() ? reads[i] : "";
        readCalls.push_back("readBody(3, 512) = " + std::to_string(count));
        if (withProgress)
            expectedProgress.emplace_back(expectedLength, static_cast<intptr_t>(body.size()));
        if (count == 0)
            break;
    }
    require(reply.body.bytes() == body);
    require(progressCalls == expectedProgress);
    std::vector<std::string> madeReads;
    for (const std::string& call : calls) {
        if (startsWith(call, "readBody("))
            madeReads.push_back(call);
    }
    require(madeReads == readCalls);
    require(firstClose >= 1 && calls[firstClose - 1] == "queryOutcome(3)");
    require(std::count(calls.begin(), calls.end(), "queryOutcome(3)") == 1);

    // Cookies are stored once every handle is closed.
    const auto afterCloses = calls.begin() + static_cast<std::ptrdiff_t>(lastClose) + 1;
    require(std::vector<std::string>(afterCloses, calls.end()) ==
            plainCookieCalls(headerText, scheme + target.host));
    return 0;
}
