// SPDX-License-Identifier: MIT
#pragma once

#include "fetch/FetchPage.h"
#include "fetch/curl/CurlHttpLayer.h"
#include "stack/SearchStack.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace torvash {

/** The real fetching stack, with a cookie file in a temporary folder of its own. */
class RealFetchTest : public ::testing::Test
{
protected:
    FetchResult fetchResult(const std::string& address, const FetchOptions& options = {})
    {
        return FetchPage(m_stack.http(), Text(address), options);
    }
    /** The stack's layer as what it is on Linux, for what only libcurl's layer offers. */
    CurlHttpLayer& curlHttp() { return static_cast<CurlHttpLayer&>(m_stack.http()); }
    Bytes fetch(const std::string& address, const FetchOptions& options = {})
    {
        return fetchResult(address, options).body;
    }

    TemporaryFolder m_folder;
    SearchStack m_stack{SearchStackSettings{.cookieFile = m_folder.path() / "cookies.txt"}};
};

} // namespace torvash
