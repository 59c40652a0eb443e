// SPDX-License-Identifier: MIT
#include "fetch/LinkResolution.h"

#include "fetch/Address.h"
#include "text/TextOperations.h"

#include <string>
#include <string_view>
#include <vector>

namespace torvash {

namespace {

constexpr int32_t kPlainPort = 80;
constexpr int32_t kSecurePort = 443;
constexpr int32_t kHighestPort = 65535;

/** An address or reference split as RFC 3986 appendix B splits it, the fragment already gone. */
struct Parts
{
    std::optional<std::string> scheme; // lower-cased
    std::optional<std::string> authority;
    std::string path;
    std::optional<std::string> query;
};

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string lowered(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

/** The reference as a browser reads it before taking it apart: tabs and line breaks left out, control
 *  bytes and spaces at the ends trimmed, the fragment dropped, "\" as "/" before the query. */
std::string cleaned(std::string_view reference)
{
    size_t begin = 0;
    size_t end = reference.size();
    while (begin < end && static_cast<unsigned char>(reference[begin]) <= 0x20)
        ++begin;
    while (end > begin && static_cast<unsigned char>(reference[end - 1]) <= 0x20)
        --end;
    std::string out;
    out.reserve(end - begin);
    bool inQuery = false;
    for (size_t i = begin; i < end; ++i) {
        const char c = reference[i];
        if (c == '\t' || c == '\n' || c == '\r')
            continue;
        // Reading stops at "#", so a "?" after it never starts a query.
        if (c == '#')
            break;
        if (c == '?')
            inQuery = true;
        out.push_back(c == '\\' && !inQuery ? '/' : c);
    }
    return out;
}

Parts partsOf(std::string_view s)
{
    Parts parts;
    // A scheme is a letter followed by letters, digits, "+", "-" or ".", then ":". Text such as
    // "1a:b" or "a b:c" has no scheme and stays whole as a path.
    if (!s.empty() && isAsciiLetter(s[0])) {
        size_t i = 1;
        while (i < s.size() && (isAsciiLetter(s[i]) || (s[i] >= '0' && s[i] <= '9') || s[i] == '+' ||
                                s[i] == '-' || s[i] == '.'))
            ++i;
        if (i < s.size() && s[i] == ':') {
            parts.scheme = lowered(s.substr(0, i));
            s.remove_prefix(i + 1);
        }
    }
    if (s.starts_with("//")) {
        // A browser skips any number of slashes before an http or https authority.
        const size_t start = s.find_first_not_of('/');
        s.remove_prefix(start == std::string_view::npos ? s.size() : start);
        const size_t end = s.find_first_of("/?");
        parts.authority = std::string(s.substr(0, end));
        s.remove_prefix(end == std::string_view::npos ? s.size() : end);
    }
    // The fragment is already gone, cut by cleaned, so the query runs to the end.
    const size_t question = s.find('?');
    parts.path = std::string(s.substr(0, question));
    if (question != std::string_view::npos)
        parts.query = std::string(s.substr(question + 1));
    return parts;
}

bool isDot(std::string_view segment)
{
    // A dot segment counts whether written plain or percent-encoded in either letter case, as
    // "%2E" or "%2e".
    return segment == "." || lowered(segment) == "%2e";
}

bool isDoubleDot(std::string_view segment)
{
    const std::string lower = lowered(segment);
    return lower == ".." || lower == ".%2e" || lower == "%2e." || lower == "%2e%2e";
}

/** RFC 3986 section 5.2.4 on a path that begins with "/", segment by segment. */
std::string withoutDotSegments(std::string_view path)
{
    if (path.empty())
        return "/";
    std::vector<std::string_view> kept;
    // The leading "/" is skipped, and each segment then runs to the next slash. For "/a/b/../c"
    // the kept list goes a; a b; a; a c, which gives "/a/c".
    std::string_view rest = path.substr(1);
    for (;;) {
        const size_t slash = rest.find('/');
        const std::string_view segment = rest.substr(0, slash);
        const bool last = slash == std::string_view::npos;
        if (isDoubleDot(segment)) {
            if (!kept.empty())
                kept.pop_back();
            // A dot segment at the end still leaves a trailing slash: "/a/b/.." gives "/a/", and
            // "/.." gives "/".
            if (last)
                kept.emplace_back();
        } else if (isDot(segment)) {
            if (last)
                kept.emplace_back();
        } else {
            kept.push_back(segment);
        }
        if (last)
            break;
        rest.remove_prefix(slash + 1);
    }
    std::string out;
    for (const std::string_view segment : kept) {
        out.push_back('/');
        out.append(segment);
    }
    return out.empty() ? "/" : out;
}

/** RFC 3986 section 5.2.3. */
std::string merged(const Parts& base, std::string_view path)
{
    if (base.authority && base.path.empty())
        return "/" + std::string(path);
    const size_t slash = base.path.rfind('/');
    // Otherwise the base's last segment is replaced: base path "/a/b" with "c" gives "/a/c", and a
    // base path without any "/" contributes nothing.
    return (slash == std::string::npos ? std::string() : base.path.substr(0, slash + 1)) + std::string(path);
}

/** The port's number, or 0 when it is none a request could use. */
int32_t portNumber(std::string_view digits, int32_t fallback)
{
    // An empty port, as in "host:", takes the scheme's default; "0" comes out as 0 and is refused.
    if (digits.empty())
        return fallback;
    int32_t port = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return 0;
        // Capping at 65536 keeps a long run of digits from overflowing; anything above 65535, such
        // as "99999", then comes out as 0.
        port = std::min(port * 10 + (c - '0'), kHighestPort + 1);
    }
    return port <= kHighestPort ? port : 0;
}

std::optional<ResolvedLink> linkOf(const Parts& target)
{
    // Only http and https addresses that have an authority make a link; "mailto:" addresses and
    // anything without a host give nothing.
    if (!target.scheme || (*target.scheme != "http" && *target.scheme != "https") || !target.authority)
        return std::nullopt;
    const std::string_view authority = *target.authority;
    const size_t colon = authority.find(':');
    const std::string host = lowered(authority.substr(0, colon));
    // The host alone, without its port, must pass isAcceptableHost, so "user@host" or an empty
    // host yields nothing.
    if (!isAcceptableHost(Text(std::string_view(host))) || host.size() != authority.substr(0, colon).size())
        return std::nullopt;
    const int32_t fallback = *target.scheme == "https" ? kSecurePort : kPlainPort;
    const int32_t port =
        colon == std::string_view::npos ? fallback : portNumber(authority.substr(colon + 1), fallback);
    if (port == 0)
        return std::nullopt;
    // Dot segments are removed from the path only; the query is appended after it unchanged.
    std::string pathAndQuery = withoutDotSegments(target.path);
    if (target.query)
        pathAndQuery += "?" + *target.query;
    return ResolvedLink{Text(std::string_view(*target.scheme)), Text(std::string_view(host)), port,
                        Text(std::string_view(pathAndQuery))};
}

} // namespace

std::optional<ResolvedLink> resolveLink(TextView base, TextView reference)
{
    const Parts from = partsOf(cleaned(base.bytes()));
    Parts r = partsOf(cleaned(reference.bytes()));
    // A browser reads "http:page" on an http page as a relative reference (RFC 3986's non-strict
    // reading); a scheme of its own with an authority is an address of its own either way.
    if (r.scheme && r.scheme == from.scheme && !r.authority)
        r.scheme.reset();
    Parts target;
    if (r.scheme) {
        target = std::move(r);
    } else {
        target.scheme = from.scheme;
        if (r.authority) {
            target.authority = std::move(r.authority);
            target.path = std::move(r.path);
            target.query = std::move(r.query);
        } else {
            target.authority = from.authority;
            if (r.path.empty()) {
                target.path = from.path;
                if (r.query)
                    target.query = std::move(r.query);
                else
                    target.query = from.query;
            } else {
                // A path from the root replaces the base's path; a relative one is merged with it,
                // and linkOf removes its dot segments afterwards.
                target.path = r.path.starts_with('/') ? std::move(r.path) : merged(from, r.path);
                target.query = std::move(r.query);
            }
        }
    }
    return linkOf(target);
}

Text addressOf(const ResolvedLink& link)
{
    const bool defaultPort = link.port == (link.scheme == "https" ? kSecurePort : kPlainPort);
    return ConcatText(link.scheme, "://", link.host, defaultPort ? "" : ":",
                      defaultPort ? Text() : NumberToText(link.port), link.pathAndQuery);
}

std::optional<Text> siteLinkAddress(TextView siteRoot, TextView pageAddress, TextView link)
{
    const std::string reference = cleaned(link.bytes());
    // A link from the site's root (one "/", not the "//" that starts a host) is appended to the
    // site root as cleaned, with no dot-segment removal and no checks.
    if (reference.starts_with('/') && !reference.starts_with("//"))
        return ConcatText(siteRoot, Text(std::string_view(reference)));
    // Resolving the root against the empty reference parses it into a scheme, host and port to
    // compare against.
    const std::optional<ResolvedLink> root = resolveLink(siteRoot, "");
    const std::optional<ResolvedLink> target = resolveLink(pageAddress, link);
    // A link to another scheme, host or port, or one that does not resolve at all, is off the site
    // and gives nothing.
    if (!root || !target || target->scheme != root->scheme || target->host != root->host ||
        target->port != root->port)
        return std::nullopt;
    // The normalized path and query are appended to the site root as it was given, not as it
    // resolved.
    return ConcatText(siteRoot, target->pathAndQuery);
}

} // namespace torvash
