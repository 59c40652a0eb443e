// SPDX-License-Identifier: MIT
#include "fetch/RequestHeaders.h"

#include <algorithm>
#include <cctype>

namespace torvash {

namespace {

// A name byte is an ASCII letter or digit or one of the marks; the byte < 0x80 test keeps isalnum
// from judging non-ASCII bytes by the current locale.
bool isNameByte(char c)
{
    constexpr std::string_view kMarks = "!#$%&'*+-.^_`|~";
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x80 && std::isalnum(byte) != 0) || kMarks.find(c) != std::string_view::npos;
}

bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

bool isSendableName(std::string_view name)
{
    // This refuses an empty name, any byte outside the set (colon, space, CR, LF and NUL included)
    // and Host in any letter case, such as "HOST".
    return !name.empty() && std::ranges::all_of(name, isNameByte) && !sameIgnoringCase(name, "host");
}

bool isSendableValue(std::string_view value)
{
    // The length 3 is needed: a plain "\r\n\0" view would end before the NUL and never search for
    // it.
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

/** A line without its CR LF: a name, a colon, and a value. */
bool isSendableLine(std::string_view line)
{
    // The first colon splits name from value, so a value may hold colons; a line with none, the
    // empty line included, is refused.
    const size_t colon = line.find(':');
    return colon != std::string_view::npos && isSendableName(line.substr(0, colon)) &&
           isSendableValue(line.substr(colon + 1));
}

} // namespace

bool RequestHeaders::add(std::string_view name, std::string_view value)
{
    if (!isSendableName(name) || !isSendableValue(value))
        return false;
    m_text.append(name).append(": ").append(value).append("\r\n");
    return true;
}

bool RequestHeaders::addLines(std::string_view lines)
{
    // Lines gather here and join m_text only once every one has passed, so a refusal midway adds
    // nothing.
    std::string checked;
    while (!lines.empty()) {
        const size_t end = lines.find("\r\n");
        const std::string_view line = lines.substr(0, end);
        if (!isSendableLine(line))
            return false;
        checked.append(line).append("\r\n");
        // When the last line lacks CR LF, find gives npos and the rest of the input is consumed.
        lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 2);
    }
    m_text += checked;
    return true;
}

bool RequestHeaders::mentions(std::string_view name) const
{
    const std::string needle = std::string(name) + ": ";
    // Both sides are lower-cased byte by byte, so "ACCEPT: " matches a needle of "Accept: ".
    const auto found =
        std::search(m_text.begin(), m_text.end(), needle.begin(), needle.end(), [](char x, char y) {
            return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
        });
    return found != m_text.end();
}

bool areSendableHeaderLines(std::string_view lines)
{
    // A temporary instance runs the same checks and discards the lines.
    return RequestHeaders().addLines(lines);
}

} // namespace torvash
