// SPDX-License-Identifier: MIT
#pragma once

#include "support/TemporaryFolder.h"

#include <filesystem>
#include <string>

namespace torvash {

/**
 * A certificate authority made for one test with the openssl tool, a server certificate it signed for
 * 127.0.0.1 and localhost, and a self-signed certificate for the same names that nobody vouches for.
 */
class TestCertificates
{
public:
    TestCertificates();

    [[nodiscard]] std::filesystem::path authority() const { return m_folder.path() / "ca.pem"; }
    [[nodiscard]] std::filesystem::path serverCertificate() const { return m_folder.path() / "server.pem"; }
    [[nodiscard]] std::filesystem::path serverKey() const { return m_folder.path() / "server.key"; }
    [[nodiscard]] std::filesystem::path strangerCertificate() const
    {
        return m_folder.path() / "stranger.pem";
    }
    [[nodiscard]] std::filesystem::path strangerKey() const { return m_folder.path() / "stranger.key"; }

private:
    void run(const std::string& command) const;

    TemporaryFolder m_folder;
};

} // namespace torvash
