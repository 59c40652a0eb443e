// SPDX-License-Identifier: MIT
#include "commands/Options.h"

#include <getopt.h>

#include <algorithm>

namespace torvash {

// getopt_long needs writable char* and may reorder them, so it works on owned copies; the pointers
// stay valid because m_copies is never resized after this.
ArgumentVector::ArgumentVector(std::span<const std::string> arguments)
    : m_copies(arguments.begin(), arguments.end())
{
    m_pointers.reserve(m_copies.size() + 1);
    for (std::string& argument : m_copies)
        m_pointers.push_back(argument.data());
    // A null after the last pointer, as in main's argv.
    m_pointers.push_back(nullptr);
}

std::string withoutControls(std::string text)
{
    // Only bytes below 0x20 and 0x7F become "?". Bytes from 0x80 up are kept, so UTF-8 text stays
    // intact; for example "a\x1B[2J" becomes "a?[2J".
    std::replace_if(
        text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; },
        '?');
    return text;
}

std::string GivenOptions::last(const std::string& name, const std::string& otherwise) const
{
    const auto found = values.find(name);
    // A flag stores "" for each time it is given, so its last value is "" and not `otherwise`.
    return found == values.end() || found->second.empty() ? otherwise : found->second.back();
}

std::variant<GivenOptions, OptionRefusal> readOptions(std::span<const std::string> arguments,
                                                      std::span<const LongOption> known)
{
    std::vector<option> table;
    table.reserve(known.size() + 2);
    // Each option returns 1000 plus its index, so the index into `known` can be recovered from
    // getopt_long's return value without comparing names.
    for (size_t i = 0; i < known.size(); ++i)
        table.push_back({known[i].name, known[i].takesValue ? required_argument : no_argument, nullptr,
                         static_cast<int>(1000 + i)});
    table.push_back({"help", no_argument, nullptr, 'h'});
    // getopt_long finds the end of its table at an all-zero entry.
    table.push_back({});

    ArgumentVector argv(arguments);
    GivenOptions given;
    opterr = 0; // the reasons are ours
    optind = 0; // a fresh scan, whatever scanned before
    const int count = argv.count();
    // "-": operands stay in place, so that an ID after the options is read as one.
    for (int chosen; (chosen = getopt_long(count, argv.data(), "-:h", table.data(), nullptr)) != -1;) {
        if (chosen == 1) {
            given.operands.emplace_back(optarg);
        } else if (chosen == 'h') {
            given.values["help"].emplace_back();
        } else if (chosen >= 1000 && chosen < 1000 + static_cast<int>(known.size())) {
            // A flag has no optarg, so an empty value is stored and has() still sees the option.
            given.values[known[static_cast<size_t>(chosen - 1000)].name].emplace_back(optarg ? optarg : "");
        } else if (chosen == ':') {
            return OptionRefusal{"missing value after " + argv[static_cast<size_t>(optind - 1)]};
        } else {
            return OptionRefusal{"unknown option " + argv[static_cast<size_t>(optind - 1)]};
        }
    }
    // Anything left from optind on, such as the arguments after "--", is an operand.
    for (int rest = optind; rest < count; ++rest)
        given.operands.push_back(argv[static_cast<size_t>(rest)]);
    return given;
}

} // namespace torvash
