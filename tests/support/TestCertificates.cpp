// SPDX-License-Identifier: MIT
#include "support/TestCertificates.h"

#include <cstdlib>
#include <stdexcept>

namespace torvash {

// Order matters: the server certificate is signed with ca.pem and ca.key, made first. The stranger
// certificate carries the same names but is self-signed, so it has no link to the test CA.
TestCertificates::TestCertificates()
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

void TestCertificates::run(const std::string& command) const
{
    // Each command runs inside the temporary folder, so the bare file names land there; openssl's
    // messages on standard error are discarded.
    const std::string inFolder = "cd '" + m_folder.path().string() + "' && " + command + " 2>/dev/null";
    // Any nonzero status from the shell throws, naming the command without the folder.
    if (std::system(inFolder.c_str()) != 0)
        throw std::runtime_error("openssl failed: " + command);
}

} // namespace torvash
