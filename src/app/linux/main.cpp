// SPDX-License-Identifier: MIT
#include "commands/CommandLine.h"
#include "console/FileStream.h"
#include "console/posix/InterruptWatch.h"
#include "console/posix/LinuxConsoleText.h"
#include "system/posix/LoadableModule.h"
#include "system/posix/MemoryReuse.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

/** The window program is a module of its own, loaded only when the window is wanted, so that a search
 *  from the command line starts without Qt's widget and graphics libraries. */
constexpr const char* kWindowModule = "libtorvash-window.so";
constexpr const char* kWindowEntry = "torvash_run_window";
/** Qt's text conversions, which a search from the command line loads only when it needs them. */
constexpr const char* kQtTextModule = "libtorvash-qttext.so";

#ifndef TORVASH_INSTALLED_MODULE_FOLDER
#define TORVASH_INSTALLED_MODULE_FOLDER "."
#endif

/** Beside the executable in the build tree; in the module folder, relative to the program's, once
 *  installed, wherever the installation was moved to. */
std::filesystem::path moduleFile(const char* name)
{
    const std::filesystem::path folder = torvash::executableFolder();
    std::error_code error;
    if (std::filesystem::exists(folder / name, error))
        return folder / name;
    return folder / TORVASH_INSTALLED_MODULE_FOLDER / name;
}

int runWindowProgramFromModule(int argc, char** argv)
{
    torvash::LoadableModule module(moduleFile(kWindowModule));
    auto* run = module.function<int(int, char**)>(kWindowEntry);
    if (run == nullptr) {
        std::fprintf(stderr, "torvash: cannot open the window: %s\n", module.error().c_str());
        return 1;
    }
    return run(argc, argv);
}

int runCommandLineSearch(int argc, char** argv, bool outputOpen)
{
    if (!outputOpen) {
        std::fputs("torvash: standard output is closed\n", stderr);
        return torvash::kExitOutputFailed;
    }
    // A reader that stops reading (head -1) makes a write fail rather than end the program: the run
    // then stops, saves the cookies of the pages it fetched and exits with 74.
    std::signal(SIGPIPE, SIG_IGN);
    // A file-size limit (ulimit -f) makes a write past it fail, as a full disk does, rather than end the
    // program: the search goes on and says its history is not kept.
    std::signal(SIGXFSZ, SIG_IGN);
    const torvash::InterruptWatch interrupts; // first: no other thread may take the signals
    const std::vector<std::string> arguments(argv, argv + argc);
    const torvash::LinuxConsoleText text(moduleFile(kQtTextModule));
    torvash::FileStream out(stdout);
    torvash::FileStream err(stderr);
    return torvash::runCommandLine(arguments, {text, out, err, isatty(STDERR_FILENO) != 0},
                                   interrupts.stopToken());
}

/** Whether a descriptor is open. */
bool isOpen(int fd)
{
    return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

/**
 * Opens /dev/null at each closed standard descriptor, before anything else opens one: a socket or file
 * given number 1 would receive the rows, one given 2 the messages. Tells whether standard output was
 * open.
 */
bool openStandardDescriptors()
{
    const bool outputOpen = isOpen(STDOUT_FILENO);
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (isOpen(fd))
            continue;
        // The lowest free number, which is `fd`: those below it are open by now.
        const int opened = ::open("/dev/null", O_RDWR | O_NOCTTY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
    return outputOpen;
}

} // namespace

int main(int argc, char** argv)
{
    const bool outputOpen = openStandardDescriptors();
    torvash::keepFreedMemoryForReuse();
    const bool wantsTracker = argc == 2 && std::string_view(argv[1]) == "--tracker";
    if (argc > 1 && !wantsTracker)
        return runCommandLineSearch(argc, argv, outputOpen);
    return runWindowProgramFromModule(argc, argv);
}
