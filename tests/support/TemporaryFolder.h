// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <string>

namespace torvash {

/** A fresh folder under the system's temporary folder, removed with everything in it afterwards. */
class TemporaryFolder
{
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

/** The bytes of a file; empty when it cannot be read. */
std::string readWholeFile(const std::filesystem::path& path);

} // namespace torvash
