// The tools' command lines, read with CLI11: options that take one value each, and --help and --version.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace q47 {

// What a command line gave, before a tool judges it. Each tool words its own messages from this, so a
// repeated option, a missing value or a stray argument reads the same as it always has.
struct CommandLine {
    std::map<std::string, std::vector<std::string>> values;  // of every option, empty if not given, in order
    bool help = false;
    bool version = false;
    std::vector<std::string> unexpected;  // the arguments that no option took, in order
    std::string valueMissing;             // the option that ended the line without its value, if one did
};

// What CLI11 itself refuses beyond a missing value ("--help=x"), in its own words and then the usage.
class CommandLineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads argv against `valueOptions`, long names each taking one value ("--seed 7" or "--seed=7"). A value
// is the next argument whatever it looks like, so "--frame -5" and "--seed --map" give values. Raises
// CommandLineError.
CommandLine readCommandLine(int argc, const char* const* argv, const std::vector<std::string>& valueOptions,
                            const std::string& usage);

}  // namespace q47
