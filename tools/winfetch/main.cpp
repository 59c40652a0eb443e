// SPDX-License-Identifier: MIT
// torvash-fetch.exe URL [--timeout S] [--times N] [--headers]: fetches an address through the Windows
// program's own stack, as a search fetches its pages, and prints one line per fetch. For tests that
// watch the requests from the server's side.
#include "fetch/FetchOutcome.h"
#include "stack/SearchStack.h"
#include "text/TextOperations.h"
#include "text/win32/GbkText.h"

#include <fcntl.h>
#include <getopt.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace torvash;

constexpr int kExitLoaded = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsage = "usage: torvash-fetch URL [--timeout SECONDS] [--times N] [--headers]\n";

/** The failure's name as the enumeration spells it, one word for scripts. */
const char* failureWord(FetchFailure failure)
{
    switch (failure) {
    case FetchFailure::None:
        return "None";
    case FetchFailure::RefusedAddress:
        return "RefusedAddress";
    case FetchFailure::CannotResolve:
        return "CannotResolve";
    case FetchFailure::CannotConnect:
        return "CannotConnect";
    case FetchFailure::Tls:
        return "Tls";
    case FetchFailure::TimedOut:
        return "TimedOut";
    case FetchFailure::Stopped:
        return "Stopped";
    case FetchFailure::HttpStatus:
        return "HttpStatus";
    case FetchFailure::TooLarge:
        return "TooLarge";
    case FetchFailure::Broken:
        return "Broken";
    case FetchFailure::Unsupported:
        return "Unsupported";
    case FetchFailure::InsecureRedirect:
        return "InsecureRedirect";
    }
    return "Unknown";
}

/** A whole positive number, or nothing. */
std::optional<int> positiveNumber(const char* text)
{
    char* end = nullptr;
    const long number = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || number < 1 || number > 1000000)
        return std::nullopt;
    return static_cast<int>(number);
}

struct Arguments
{
    Text address;
    int timeoutSeconds = 0;
    int times = 1;
    bool headers = false;
};

std::optional<Arguments> parse(std::vector<std::string>& words)
{
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    static const option kOptions[] = {
        {"timeout", required_argument, nullptr, 't'},
        {"times", required_argument, nullptr, 'n'},
        {"headers", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    Arguments arguments;
    opterr = 0;
    for (int choice;
         (choice = getopt_long(static_cast<int>(words.size()), argv.data(), "", kOptions, nullptr)) != -1;) {
        std::optional<int> number;
        switch (choice) {
        case 't':
            if (!(number = positiveNumber(optarg)))
                return std::nullopt;
            arguments.timeoutSeconds = *number;
            break;
        case 'n':
            if (!(number = positiveNumber(optarg)))
                return std::nullopt;
            arguments.times = *number;
            break;
        case 'h':
            arguments.headers = true;
            break;
        default:
            return std::nullopt;
        }
    }
    if (optind != static_cast<int>(words.size()) - 1)
        return std::nullopt;
    arguments.address = Text(argv[optind]);
    return arguments;
}

} // namespace

// The command line comes as UTF-16, so an address with Chinese in it reaches the fetch as the GBK bytes
// a search would build, whatever the system's code page.
int wmain(int argc, wchar_t** argv)
{
    std::vector<std::string> words;
    for (int i = 0; i < argc; ++i) {
        const std::optional<Text> word = encodeGbk(argv[i]);
        if (!word) {
            std::fputs("torvash-fetch: an argument has a character without a GBK form\n", stderr);
            return kExitUsage;
        }
        words.emplace_back(word->bytes());
    }
    const std::optional<Arguments> arguments = parse(words);
    if (!arguments) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }

    // The header text goes out byte for byte, its CR LF line ends included.
    _setmode(_fileno(stdout), _O_BINARY);
    SearchStack stack(SearchStack::userSettings());
    bool allLoaded = true;
    for (int fetch = 0; fetch < arguments->times; ++fetch) {
        Text headers;
        const FetchResult result =
            stack.fetchPage(arguments->address, FetchOptions{.timeoutSeconds = arguments->timeoutSeconds,
                                                             .responseHeaders = &headers});
        allLoaded = allLoaded && result.loaded();
        std::printf("failure=%s status=%d bytes=%lld\n", failureWord(result.outcome.failure),
                    static_cast<int>(result.outcome.status), static_cast<long long>(result.body.size()));
        if (arguments->headers)
            std::fwrite(headers.bytes().data(), 1, headers.bytes().size(), stdout);
        std::fflush(stdout);
    }
    return allLoaded ? kExitLoaded : kExitFailed;
}
