// SPDX-License-Identifier: MIT
#include "fetch/Address.h"

#include "text/TextOperations.h"

namespace torvash {

namespace {

constexpr TextView kPlainScheme = "http://";
constexpr TextView kSecureScheme = "https://";
constexpr int32_t kPlainPort = 80;
constexpr int32_t kSecurePort = 443;
constexpr int32_t kHighestPort = 65535;

struct Scheme
{
    int32_t hostStart; // 1-based
    bool secure;
};

/** The first scheme the address holds, and where the host begins after it; the first byte without one. */
Scheme schemeOf(TextView address)
{
    const int32_t plain = FindText(address, kPlainScheme, Case::Exact);
    const int32_t secure = FindText(address, kSecureScheme, Case::Exact);
    if (secure != -1 && (plain == -1 || secure < plain))
        return {secure + kSecureScheme.length(), true};
    if (plain != -1)
        return {plain + kPlainScheme.length(), false};
    return {1, false};
}

bool isHostNameByte(unsigned char byte)
{
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
           byte == '.' || byte == '-' || byte == '_';
}

bool isPortText(TextView digits)
{
    // At most five digits keeps the running value below 100000, well inside int32_t; the range
    // check then refuses "0" and anything past 65535.
    if (digits.empty() || digits.length() > 5)
        return false;
    int32_t port = 0;
    for (int32_t i = 0; i < digits.length(); ++i) {
        const unsigned char byte = digits.byteAt(i);
        if (byte < '0' || byte > '9')
            return false;
        port = port * 10 + (byte - '0');
    }
    return port >= 1 && port <= kHighestPort;
}

} // namespace

Text HostOfAddress(TextView address, bool keepPort)
{
    const int32_t start = schemeOf(address).hostStart;
    const int32_t slash = FindText(address, "/", start, Case::Exact);
    const int32_t length = slash == -1 ? TextLength(address) - start + 1 : slash - start;
    Text host = MidText(address, start, length);
    if (!keepPort) {
        // Without the port, everything from the first colon on is cut: "A.b:81" has its colon at 4
        // and keeps 3 bytes, "A.b", which is then lowered to "a.b".
        const int32_t colon = FindText(host, ":", Case::Exact);
        if (colon != -1)
            host = LeftText(host, colon - 1);
    }
    return ToLower(host);
}

Text PathOfAddress(TextView address)
{
    // From where the host begins, not from the first place its text appears: a host such as "h" or
    // "p" also stands inside "http://", and the path would then take in the scheme's "//".
    const int32_t slash = FindText(address, "/", schemeOf(address).hostStart, Case::Exact);
    if (slash == -1)
        return "/";
    return RightText(address, TextLength(address) - slash + 1);
}

int32_t PortOfAddress(TextView address)
{
    const Text hostAndPort = HostOfAddress(address, true);
    const int32_t colon = FindText(hostAndPort, ":", Case::Exact);
    if (colon == -1)
        return schemeOf(address).secure ? kSecurePort : kPlainPort;
    // The bytes after the colon are read as a number: "a:8080" has length 6 and its colon at 2,
    // which leaves "8080".
    return TruncateToInteger(ToNumber(RightText(hostAndPort, TextLength(hostAndPort) - colon)));
}

bool isSecureAddress(TextView address)
{
    return schemeOf(address).secure;
}

bool isAcceptableHost(TextView hostAndPort)
{
    const std::string_view bytes = hostAndPort.bytes();
    // Only the first colon splits the host from the port, so "a:1:2" leaves the port text "1:2",
    // which fails.
    const size_t colon = bytes.find(':');
    const std::string_view host = bytes.substr(0, colon);
    if (host.empty())
        return false;
    for (const char byte : host)
        if (!isHostNameByte(static_cast<unsigned char>(byte)))
            return false;
    // With no colon there is no port to check; a colon with nothing after it gives empty port
    // text, which is refused.
    return colon == std::string_view::npos ||
           isPortText(hostAndPort.part(static_cast<int32_t>(colon) + 1,
                                       hostAndPort.length() - static_cast<int32_t>(colon) - 1));
}

std::string requestTarget(TextView path)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string target;
    target.reserve(path.bytes().size());
    for (const char c : path.bytes()) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes at or below 0x20, bytes from 0x7F up, and "#" become "%" plus two upper-case hex
        // digits: a space becomes "%20" and 0xE4 becomes "%E4". All other bytes, "%" and "?" among
        // them, pass through unchanged.
        if (byte <= 0x20 || byte >= 0x7F || c == '#') {
            target.push_back('%');
            target.push_back(kHex[byte >> 4U]);
            target.push_back(kHex[byte & 0x0FU]);
        } else {
            target.push_back(c);
        }
    }
    return target;
}

Text queryValue(TextView value)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    TextBuilder encoded;
    // Three output bytes per input byte is the most the result can need, so the builder never has
    // to grow.
    encoded.reserve(value.bytes().size() * 3);
    for (const char c : value.bytes()) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            encoded.append(c);
        } else {
            encoded.append('%');
            encoded.append(kHex[byte >> 4U]);
            encoded.append(kHex[byte & 0x0FU]);
        }
    }
    return std::move(encoded).build();
}

std::optional<std::string> requestedAddress(TextView address)
{
    const Text host = HostOfAddress(address, true);
    // The host is checked with its port attached, which is the same text that then goes into the
    // result, so no unchecked host part reaches the address.
    if (!isAcceptableHost(host))
        return std::nullopt;
    return (isSecureAddress(address) ? "https://" : "http://") + std::string(host.bytes()) +
           requestTarget(PathOfAddress(address));
}

} // namespace torvash
