// SPDX-License-Identifier: MIT
#include "ChildProcess.h"

#include "fetch/Address.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>

// Handed to posix_spawnp so each child gets the benchmark's own environment.
extern char** environ;

namespace torvash::bench {

namespace {

// The pointers point into `command`'s strings, so the result is usable only while `command` lives
// unchanged; the trailing null is the end marker that posix_spawnp needs.
std::vector<char*> argvOf(const std::vector<std::string>& command)
{
    std::vector<char*> argv;
    for (const std::string& argument : command)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    return argv;
}

/** What a failure must end or remove before the benchmark exits: the locals that would have done it
 *  are not destroyed then. */
struct Leftovers
{
    // Pids that ServerProcess registers on start and removes in its destructor.
    std::vector<pid_t> servers;
    std::vector<std::filesystem::path> folders;
};

Leftovers& leftovers()
{
    // A function-local static, so it is built on first use, before any TemporaryFolder or
    // ServerProcess registers with it.
    static Leftovers kept;
    return kept;
}

// Each registered server is sent SIGTERM and waited for, so none outlives the benchmark, and each
// registered folder is removed; exit code 2 tells a broken run apart from the benchmarks' 1 for a
// missed target.
[[noreturn]] void fail(const std::string& what)
{
    std::cerr << "benchmark: " << what << "\n";
    for (const pid_t server : leftovers().servers) {
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
    }
    for (const std::filesystem::path& folder : leftovers().folders) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::exit(2);
}

// Erase-remove: drops every entry equal to `item`, and does nothing when there is none.
template <typename Item> void forget(std::vector<Item>& items, const Item& item)
{
    items.erase(std::remove(items.begin(), items.end(), item), items.end());
}

/** Spawns `command` with its output going to `outputFd` (or /dev/null when -1). */
pid_t spawn(const std::vector<std::string>& command, int outputFd, int inputFd = -1, bool quiet = false)
{
    // The file actions take effect only in the child, so the caller's descriptors stay as they
    // are; `quiet` also sends standard error to /dev/null, and posix_spawnp looks `command[0]` up
    // on PATH.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet)
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (outputFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (inputFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, inputFd, STDIN_FILENO);
    std::vector<char*> argv = argvOf(command);
    pid_t child = 0;
    const int error = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // fail never returns, so callers always get a started child's pid.
    if (error != 0)
        fail("cannot run " + command[0]);
    return child;
}

} // namespace

Measured run(const std::vector<std::string>& command)
{
    // The clock starts before the spawn, so process start-up counts in the time.
    const auto started = std::chrono::steady_clock::now();
    const pid_t child = spawn(command, -1);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail(command[0] + " failed");
    // ru_maxrss is in kilobytes on Linux, so 204800 becomes 200 MiB.
    return Measured{elapsed.count(), static_cast<double>(usage.ru_maxrss) / 1024.0};
}

void runQuietly(const std::vector<std::string>& command)
{
    const pid_t child = spawn(command, -1, -1, true);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail(command[0] + " failed");
}

namespace {

/** Runs a command to its end, handing what it writes to its standard output to `take` as it comes. */
template <typename Take> void readOutput(const std::vector<std::string>& command, Take take)
{
    // The parent must close its copy of the write end, or read would never see the end of the
    // output.
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        fail("no pipe");
    // The read end is not inherited by the child, so the pipe closes once the child's standard
    // output does.
    fcntl(pipeFds[0], F_SETFD, FD_CLOEXEC);
    const pid_t child = spawn(command, pipeFds[1]);
    close(pipeFds[1]);
    char buffer[65536];
    for (ssize_t count; (count = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        take(std::string_view(buffer, static_cast<size_t>(count)));
    close(pipeFds[0]);
    int status = 0;
    // The child is waited for only after its output is drained, so output larger than the pipe's
    // buffer cannot leave it blocked.
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail(command[0] + " failed");
}

} // namespace

std::string outputOf(const std::vector<std::string>& command)
{
    std::string output;
    readOutput(command, [&](std::string_view part) { output.append(part); });
    return output;
}

int64_t outputSize(const std::vector<std::string>& command)
{
    int64_t size = 0;
    // Only counts bytes, so a 100 MiB body is never held in memory.
    readOutput(command, [&](std::string_view part) { size += static_cast<int64_t>(part.size()); });
    return size;
}

// Commands run one after another within each round, so a slow spell of the machine touches every
// command alike; the fastest time and the highest peak are kept, and with zero rounds the seconds
// stay at 1e9.
std::vector<Measured> bestInTurns(const std::vector<std::vector<std::string>>& commands, int rounds)
{
    std::vector<Measured> best(commands.size(), Measured{1e9, 0});
    for (int round = 0; round < rounds; ++round) {
        for (size_t i = 0; i < commands.size(); ++i) {
            const Measured once = run(commands[i]);
            best[i].seconds = std::min(best[i].seconds, once.seconds);
            best[i].peakMiB = std::max(best[i].peakMiB, once.peakMiB);
        }
    }
    return best;
}

std::pair<Measured, Measured> bestInTurns(const std::vector<std::string>& reference,
                                          const std::vector<std::string>& own, int rounds)
{
    const std::vector<Measured> best = bestInTurns({reference, own}, rounds);
    return {best[0], best[1]};
}

std::vector<std::string> curlFetching(const std::vector<std::string>& addresses,
                                      const std::vector<std::string>& options)
{
    // --fail turns an HTTP error status into a non-zero exit, which run turns into fail.
    std::vector<std::string> command = {"curl", "--silent", "--show-error", "--fail"};
    command.insert(command.end(), options.begin(), options.end());
    command.insert(command.end(), addresses.begin(), addresses.end());
    return command;
}

std::string percentEncoded(std::string_view address)
{
    return requestTarget(Text(address));
}

bool reportRatio(const char* name, double ratio, double limit)
{
    // Met when the ratio is at most the limit, e.g. 1.05 against 1.1.
    const bool met = ratio <= limit;
    std::printf("%-48s %6.2fx  target %4.2fx  %s\n", name, ratio, limit, met ? "met" : "MISSED");
    // Flushed so each line shows up at once even when standard output is a pipe.
    std::fflush(stdout);
    return met;
}

TemporaryFolder::TemporaryFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "torvash-bench-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, which is why a writable std::string is passed.
    if (mkdtemp(pattern.data()) == nullptr)
        fail("cannot make a temporary folder");
    m_path = pattern;
    leftovers().folders.push_back(m_path);
}

TemporaryFolder::~TemporaryFolder()
{
    forget(leftovers().folders, m_path);
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

ServerProcess::ServerProcess(const std::vector<std::string>& command)
{
    int output[2];
    int input[2];
    if (pipe(output) != 0 || pipe(input) != 0)
        fail("no pipe");
    // The parent's ends are not inherited by later children; a child holding a copy of input[1]
    // would keep the server's input open after m_input is closed.
    fcntl(input[1], F_SETFD, FD_CLOEXEC);
    fcntl(output[0], F_SETFD, FD_CLOEXEC);
    m_pid = spawn(command, output[1], input[0]);
    leftovers().servers.push_back(m_pid);
    // Once the child's ends are closed here, a server that dies before writing gives end of file
    // rather than a hang.
    close(output[1]);
    close(input[0]);
    m_input = input[1];
    // One byte at a time, so nothing past the first line is consumed; stops at a newline or end of
    // file.
    for (char c = 0; read(output[0], &c, 1) == 1 && c != '\n';)
        m_firstLine.push_back(c);
    close(output[0]);
    // Empty when the server ended, or printed an empty line, before its port.
    if (m_firstLine.empty())
        fail(command[0] + " did not start");
}

ServerProcess::~ServerProcess()
{
    forget(leftovers().servers, m_pid);
    // The server's input is closed first, since a server like torvash_bench_server stops when its
    // input closes; SIGTERM follows for one that does not, and waitpid reaps it.
    close(m_input);
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
}

} // namespace torvash::bench
