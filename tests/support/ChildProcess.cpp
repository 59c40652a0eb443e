// SPDX-License-Identifier: MIT
#include "support/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <thread>

// The environment of this process, walked by environmentWith and handed to the child unchanged
// when no settings are given.
extern char** environ;

namespace torvash {

namespace {

// A null-terminated array pointing into `strings`, which must outlive it and not be resized while
// it is used; an empty vector gives just the null.
std::vector<char*> pointersTo(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (std::string& string : strings)
        pointers.push_back(string.data());
    pointers.push_back(nullptr);
    return pointers;
}

/** This process's environment with `settings` in place of the variables of their names. */
std::vector<std::string> environmentWith(const std::vector<std::string>& settings)
{
    std::vector<std::string> environment;
    // A setting's name includes its '=', so "TORVASH_PROBE=set" replaces "TORVASH_PROBE=inherited"
    // but not "TORVASH_PROBE_LONGER=inherited", which does not start with "TORVASH_PROBE=".
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string_view entry(*variable);
        const bool replaced = std::any_of(settings.begin(), settings.end(), [&](const std::string& setting) {
            const std::string_view name = std::string_view(setting).substr(0, setting.find('=') + 1);
            return entry.starts_with(name);
        });
        if (!replaced)
            environment.emplace_back(entry);
    }
    // The settings go after the inherited entries that remain, in their given order.
    environment.insert(environment.end(), settings.begin(), settings.end());
    return environment;
}

// After the first call fd is -1, so later calls, and calls on pipe ends never opened, do nothing.
void closeOnce(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

/** The file actions and attributes of a spawn, destroyed with it. */
struct SpawnSetup
{
    SpawnSetup()
    {
        posix_spawn_file_actions_init(&files);
        posix_spawnattr_init(&attributes);
        // A test run started in the background may ignore interrupts, which the child would inherit; a
        // test runner may ignore SIGPIPE, which a shell the user types into does not.
        sigset_t noSignals;
        sigemptyset(&noSignals);
        posix_spawnattr_setsigmask(&attributes, &noSignals);
        sigset_t interrupts;
        sigemptyset(&interrupts);
        sigaddset(&interrupts, SIGINT);
        sigaddset(&interrupts, SIGTERM);
        sigaddset(&interrupts, SIGPIPE);
        posix_spawnattr_setsigdefault(&attributes, &interrupts);
        // Without these flags posix_spawn ignores the mask and the default-signal set given above.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnSetup()
    {
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&files);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t files;
    posix_spawnattr_t attributes;
};

} // namespace

// Rejects an empty command and a piped standard error, builds the spawn's file actions, spawns,
// then closes the child's pipe ends in this process. Only the input's write end and the output's
// read end stay here.
ChildProcess::ChildProcess(std::vector<std::string> command, ChildSettings settings)
{
    if (command.empty())
        throw std::invalid_argument("a child process needs a program");
    if (settings.err == ChildOutput::Pipe)
        throw std::invalid_argument("only standard output is piped");
    SpawnSetup setup;
    // Files are needed only for kept outputs, so the folder exists only then; without it out() and
    // err() return empty strings.
    if (settings.out == ChildOutput::Keep || settings.err == ChildOutput::Keep)
        m_folder = std::make_unique<TemporaryFolder>();

    // The ends this process keeps are closed on exec, so that no other child holds them open.
    int inputPipe[2] = {-1, -1};
    int outputPipe[2] = {-1, -1};
    if ((settings.inputPipe && ::pipe2(inputPipe, O_CLOEXEC) != 0) ||
        (settings.out == ChildOutput::Pipe && ::pipe2(outputPipe, O_CLOEXEC) != 0))
        throw std::runtime_error("no pipe for " + command[0]);
    // dup2 in the child gives descriptor 0 a copy without close-on-exec, so the child keeps its
    // end across exec while the O_CLOEXEC original goes away.
    if (settings.inputPipe)
        posix_spawn_file_actions_adddup2(&setup.files, inputPipe[0], STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&setup.files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const auto direct = [&](ChildOutput output, int fd, const char* file) {
        switch (output) {
        case ChildOutput::Keep:
            // Each kept output truncates its own file, "stdout" or "stderr", which out() and err()
            // can read while the child runs.
            posix_spawn_file_actions_addopen(&setup.files, fd, (m_folder->path() / file).c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0600);
            break;
        case ChildOutput::Pipe:
            posix_spawn_file_actions_adddup2(&setup.files, outputPipe[1], fd);
            break;
        case ChildOutput::Discard:
            posix_spawn_file_actions_addopen(&setup.files, fd, "/dev/null", O_WRONLY, 0);
            break;
        case ChildOutput::Inherit:
            break;
        }
    };
    direct(settings.out, STDOUT_FILENO, "stdout");
    direct(settings.err, STDERR_FILENO, "stderr");

    std::vector<std::string> environment;
    if (!settings.environment.empty())
        environment = environmentWith(settings.environment);
    std::vector<char*> arguments = pointersTo(command);
    std::vector<char*> variables = pointersTo(environment);
    // Timed from just before the spawn, so elapsed() includes the program's start.
    m_started = std::chrono::steady_clock::now();
    // posix_spawnp looks command[0] up on PATH when it has no slash, and returns an error number
    // rather than -1.
    const int spawned = posix_spawnp(&m_pid, command[0].c_str(), &setup.files, &setup.attributes,
                                     arguments.data(), environment.empty() ? environ : variables.data());
    // These ends now belong to the child; closing them here lets the child see end of input once
    // closeInput() runs, and lets readLine() and readOutput() see end of output once the child
    // exits.
    closeOnce(inputPipe[0]);
    closeOnce(outputPipe[1]);
    m_input = inputPipe[1];
    m_output = outputPipe[0];
    // No destructor runs when the constructor throws, so the kept ends are closed here first.
    if (spawned != 0) {
        closeInput();
        closeOutput();
        throw std::runtime_error("cannot start " + command[0]);
    }
}

ChildProcess::~ChildProcess()
{
    closeInput();
    closeOutput();
    // A child not yet reaped is killed and waited for, so none outlives this object or stays
    // unreaped.
    if (!m_exitCode) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

void ChildProcess::signal(int number) const
{
    // Once the child is reaped its pid may name another process, so nothing is sent.
    if (!m_exitCode)
        ::kill(m_pid, number);
}

void ChildProcess::interrupt() const
{
    signal(SIGINT);
}

void ChildProcess::terminate() const
{
    signal(SIGTERM);
}

std::optional<int> ChildProcess::waitForExit(std::chrono::milliseconds timeout)
{
    // Polls every 5 ms without blocking until the child is reaped or the deadline passes; a zero
    // timeout still checks once. An already reaped child returns its code at once.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!m_exitCode) {
        int status = 0;
        rusage usage{};
        // wait4 also fills in the child's resource usage; on Linux ru_maxrss is in KiB.
        if (::wait4(m_pid, &status, WNOHANG, &usage) == m_pid) {
            ended(status, usage.ru_maxrss);
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return m_exitCode;
}

int ChildProcess::waitForExit()
{
    // Reaps only once, so a second call keeps the figures of the first.
    if (!m_exitCode) {
        int status = 0;
        rusage usage{};
        ::wait4(m_pid, &status, 0, &usage);
        ended(status, usage.ru_maxrss);
    }
    return *m_exitCode;
}

void ChildProcess::ended(int status, long peakKibibytes)
{
    m_elapsed = std::chrono::steady_clock::now() - m_started;
    m_peakMiB = static_cast<double>(peakKibibytes) / 1024.0;
    // A normal exit with status 3 gives 3; an end by SIGTERM (15) gives -15.
    m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

std::string ChildProcess::out() const
{
    return m_folder ? readWholeFile(m_folder->path() / "stdout") : std::string();
}

std::string ChildProcess::err() const
{
    return m_folder ? readWholeFile(m_folder->path() / "stderr") : std::string();
}

std::string ChildProcess::readLine()
{
    std::string line;
    // Reads one byte at a time so nothing past the newline leaves the pipe; at end of output, or
    // with no pipe, it returns what it has read, possibly empty.
    for (char c = 0; m_output >= 0 && ::read(m_output, &c, 1) == 1 && c != '\n';)
        line.push_back(c);
    return line;
}

void ChildProcess::readOutput(const std::function<void(std::string_view)>& take)
{
    char buffer[65536];
    // Stops at end of output (read gives 0) or on an error (-1); each part is valid only during
    // its call to `take`.
    for (ssize_t count; m_output >= 0 && (count = ::read(m_output, buffer, sizeof buffer)) > 0;)
        take(std::string_view(buffer, static_cast<size_t>(count)));
}

void ChildProcess::closeOutput()
{
    closeOnce(m_output);
}

void ChildProcess::closeInput()
{
    closeOnce(m_input);
}

ProgramRun runProgram(std::vector<std::string> command, std::chrono::seconds longest,
                      const std::vector<std::string>& environment)
{
    ProgramRun run;
    try {
        ChildProcess child(std::move(command), ChildSettings{.environment = environment});
        const std::optional<int> exitCode = child.waitForExit(longest);
        // On time-out the exit code stays -1, and the child's destructor kills it.
        if (!exitCode)
            return run;
        // Folds every signal into -1: an end by SIGTERM, -15, is stored as -1.
        run.exitCode = std::max(*exitCode, -1);
        run.took = std::chrono::duration_cast<std::chrono::milliseconds>(child.elapsed());
        run.out = child.out();
        run.err = child.err();
    } catch (const std::runtime_error&) {
        // Not started: the run says so with its exit code.
    }
    return run;
}

} // namespace torvash
