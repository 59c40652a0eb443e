// SPDX-License-Identifier: MIT
#pragma once

#include "support/TemporaryFolder.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace torvash {

/**
 * A certificate authority made for one test with the openssl tool, a server certificate it signed for
 * 127.0.0.1 and localhost, and a self-signed certificate for the same names that nobody vouches for.
 */
class TestCertificates
{
public:
    TestCertificates()
    {
        run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=Torvash-Test-CA"
            " -keyout ca.key -out ca.pem");
        run("openssl req -newkey rsa:2048 -nodes -subj /CN=localhost -keyout server.key -out server.csr");
        run("printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\\n' > names.ext");
        run("openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2"
            " -extfile names.ext -out server.pem");
        run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost"
            " -addext subjectAltName=IP:127.0.0.1,DNS:localhost -keyout stranger.key -out stranger.pem");
    }

    [[nodiscard]] std::filesystem::path authority() const { return m_folder.path() / "ca.pem"; }
    [[nodiscard]] std::filesystem::path serverCertificate() const { return m_folder.path() / "server.pem"; }
    [[nodiscard]] std::filesystem::path serverKey() const { return m_folder.path() / "server.key"; }
    [[nodiscard]] std::filesystem::path strangerCertificate() const
    {
        return m_folder.path() / "stranger.pem";
    }
    [[nodiscard]] std::filesystem::path strangerKey() const { return m_folder.path() / "stranger.key"; }

private:
    void run(const std::string& command) const
    {
        const std::string inFolder = "cd '" + m_folder.path().string() + "' && " + command + " 2>/dev/null";
        if (std::system(inFolder.c_str()) != 0)
            throw std::runtime_error("openssl failed: " + command);
    }

    TemporaryFolder m_folder;
};

} // namespace torvash
