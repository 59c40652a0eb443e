// SPDX-License-Identifier: MIT
#pragma once

#include "support/TemporaryFolder.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace torvash {

/** How a program run ended and what it printed. */
struct ProgramRun
{
    int exitCode = -1; // -1 when it could not start, was killed or outlived its time
    std::string out;
    std::string err;
    std::chrono::milliseconds took{};
};

inline std::string readWholeFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

/** Runs `argv` (the program first) to its end, with no input, killing it after `longest`; `settings`
 *  ("NAME=value") are added to this process's environment for it, replacing variables of those names. */
inline ProgramRun runProgram(std::vector<std::string> argv,
                             std::chrono::seconds longest = std::chrono::seconds(60),
                             const std::vector<std::string>& settings = {})
{
    using Clock = std::chrono::steady_clock;
    // The folder holds the child's two output files and is removed on return, so both files are
    // read before then.
    const TemporaryFolder folder;
    const std::filesystem::path out = folder.path() / "stdout";
    const std::filesystem::path err = folder.path() / "stderr";
    std::vector<char*> pointers;
    // argv is taken by value, so these writable pointers stay valid for the whole spawn.
    for (std::string& word : argv)
        pointers.push_back(word.data());
    pointers.push_back(nullptr);

    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string entry(*variable);
        const bool replaced = std::any_of(settings.begin(), settings.end(), [&](const std::string& setting) {
            // Compares only the name and its '=', so a setting "HOME=..." replaces the entry HOME
            // but leaves HOMEPATH alone.
            return entry.compare(0, setting.find('=') + 1, setting, 0, setting.find('=') + 1) == 0;
        });
        if (!replaced)
            environment.push_back(entry);
    }
    // The given settings follow the kept entries, so each name appears once.
    environment.insert(environment.end(), settings.begin(), settings.end());
    std::vector<char*> environmentPointers;
    for (std::string& entry : environment)
        environmentPointers.push_back(entry.data());
    environmentPointers.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // Input from /dev/null: a child that reads standard input sees its end at once instead of
    // waiting.
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Output goes to files, not pipes, so nothing has to drain them while this thread waits; a
    // child printing a lot cannot stall on a full pipe.
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const auto start = Clock::now();
    // posix_spawn does not search PATH, so argv[0] must name the program's file.
    const int spawned =
        posix_spawn(&pid, argv[0].c_str(), &files, nullptr, pointers.data(), environmentPointers.data());
    posix_spawn_file_actions_destroy(&files);
    ProgramRun run;
    // A program that could not start gives exitCode -1 with empty out and err.
    if (spawned != 0)
        return run;
    int status = 0;
    // Polls every 10 ms; the time limit counts from just before the spawn on the steady clock.
    while (::waitpid(pid, &status, WNOHANG) != pid) {
        if (Clock::now() - start > longest) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    run.took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    // An end by signal also gives -1, the same as a timeout.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = readWholeFile(out);
    run.err = readWholeFile(err);
    return run;
}

} // namespace torvash
