// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace torvash {

/**
 * The header lines of one request, each "Name: value" ending in CR LF, made only here. A CR, LF or NUL
 * in a name or value would end its line early and start another of the page's or caller's choosing
 * (a Host line above all, which also decides whose cookies go out and for which domain new ones are
 * stored), so a line holding one is refused, and the request that needed it is not sent. Host is
 * refused by name as well: a request goes to the host its address names, and to no other.
 */
class RequestHeaders
{
public:
    /** Adds "name: value"; false, with nothing added, when it is refused. */
    [[nodiscard]] bool add(std::string_view name, std::string_view value);
    /** Adds a caller's lines, each "Name: value" ending in CR LF (the last may lack it); false, with
     *  nothing added, when any of them is refused, an empty line included: it would end the block. */
    [[nodiscard]] bool addLines(std::string_view lines);
    /** Whether "name: " stands anywhere in the lines, in any letter case. */
    [[nodiscard]] bool mentions(std::string_view name) const;
    [[nodiscard]] const std::string& text() const { return m_text; }

private:
    std::string m_text;
};

/** Whether a block of header lines is one RequestHeaders would make: the HTTP layers send no other. */
bool areSendableHeaderLines(std::string_view lines);

} // namespace torvash
