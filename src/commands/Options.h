// SPDX-License-Identifier: MIT
#pragma once

#include <map>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace torvash {

/** A long option of a command: --name, with a value or without. */
struct LongOption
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

/** The arguments as getopt_long takes them: copies it may permute, and a null after the last. */
class ArgumentVector
{
public:
    explicit ArgumentVector(std::span<const std::string> arguments);

    [[nodiscard]] int count() const { return static_cast<int>(m_copies.size()); }
    [[nodiscard]] char** data() { return m_pointers.data(); }
    [[nodiscard]] const std::string& operator[](size_t index) const { return m_copies[index]; }

private:
    std::vector<std::string> m_copies;
    std::vector<char*> m_pointers;
};

/** A reason may quote an argument: its control bytes are shown as "?", not acted on. */
std::string withoutControls(std::string text);

/** Reads `arguments` (the command's name first) with getopt_long; -h is --help. */
std::variant<GivenOptions, OptionRefusal> readOptions(std::span<const std::string> arguments,
                                                      std::span<const LongOption> known);

} // namespace torvash
