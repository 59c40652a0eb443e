// SPDX-License-Identifier: MIT
#include "support/TemporaryFolder.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace torvash {

TemporaryFolder::TemporaryFolder()
{
#ifdef _WIN32
    // No mkdtemp: a folder of a random name, made only where none is.
    std::random_device random;
    // Tries up to 100 random names; create_directory returns false for a name that exists, so no
    // existing folder is taken over.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("torvash-test-" + std::to_string(random()));
        std::error_code error;
        if (std::filesystem::create_directory(folder, error)) {
            m_path = folder;
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
#else
    // mkdtemp fills in the XXXXXX in place, hence the mutable string, and makes the folder
    // readable by its owner only.
    std::string pattern = (std::filesystem::temp_directory_path() / "torvash-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder");
    m_path = pattern;
#endif
}

TemporaryFolder::~TemporaryFolder()
{
    // Errors are ignored so the destructor never throws, even when the folder is already gone.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string readWholeFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    // For a file that cannot be opened the insertion fails and the string stays empty.
    bytes << file.rdbuf();
    return bytes.str();
}

} // namespace torvash
