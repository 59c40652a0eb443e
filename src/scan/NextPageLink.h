// SPDX-License-Identifier: MIT
#pragma once

#include "text/Text.h"

#include <optional>

namespace torvash {

/** What a result page says about the page after it. */
struct NextPageLink
{
    enum class Kind
    {
        None,     // no next-page link: the results end on this page
        Link,     // `link` holds the href, its character references decoded
        Unusable, // the href refers to a character outside ASCII, whose bytes in a request depend on the
                  // part of the address it stands in and the page's encoding
    };
    Kind kind = Kind::None;
    Text link;

    friend bool operator==(const NextPageLink&, const NextPageLink&) = default;
};

/**
 * The href of the last link (an `<a>` element with an href) on the page whose text, markup and white
 * space aside, is "下一页", optionally followed by an arrow sign (">", "»", "›", "＞", raw or as a
 * character reference). Text inside comments, scripts, styles, titles and text areas, and inside
 * attribute values, is no link text. Time is linear in the page size, whatever the page holds.
 */
NextPageLink findNextPageLink(TextView page);

/**
 * An attribute value as a browser reads it: numeric character references and the named ones for
 * "&", "<", ">", '"' and "'" decoded; any other "&" stays as written. Nothing when a reference names
 * a character outside ASCII or none at all (0, a surrogate, past U+10FFFF).
 */
std::optional<Text> decodeAttributeValue(TextView value);

} // namespace torvash
