// SPDX-License-Identifier: MIT
#pragma once

#include <map>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace torvash {

/** A long option of a command: --name, with a value or without. */
struct OptionSpec
{
    const char* name;
    bool takesValue = false;
};

/** A command's options as given: each option's values in order ("" for one without a value), and the
 *  arguments that are not options. */
struct GivenOptions
{
    std::map<std::string, std::vector<std::string>> values;
    std::vector<std::string> operands;

    [[nodiscard]] bool has(const std::string& name) const { return values.contains(name); }
    /** The last value given for `name`, or `otherwise`. */
    [[nodiscard]] std::string last(const std::string& name, const std::string& otherwise = {}) const;
};

/** Why the arguments cannot be used, in English. */
struct OptionRefusal
{
    std::string reason;
};

/** Reads `arguments` (the command's name first) with getopt_long; -h is --help. */
std::variant<GivenOptions, OptionRefusal> readOptions(std::span<const std::string> arguments,
                                                      std::span<const OptionSpec> specs);

} // namespace torvash
