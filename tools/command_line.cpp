// Reading the tools' command lines with CLI11. CLI11 finds the options and their values; the tools keep
// their own help texts and messages, so its help flag and its error texts are left unused.
#include "command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>

namespace q47 {

namespace {

// Everything but the verdict: CLI11's own refusals come back as exceptions.
void parseInto(CommandLine& line, const std::vector<std::string>& arguments,
               const std::vector<std::string>& valueOptions)
{
    CLI::App app;
    app.set_help_flag();  // the tools print their own help
    app.allow_extras();   // the tools name a stray argument themselves
    for (const std::string& option : valueOptions) {
        std::vector<std::string>& values = line.values[option];
        values.clear();
        // One value per occurrence, every occurrence kept: the tool decides what a repeat means.
        app.add_option(option, values)
            ->expected(1)
            ->allow_extra_args(false)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    }
    app.add_flag("--help", line.help);
    app.add_flag("--version", line.version);
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());  // CLI11 reads from the back
    app.parse(reversed);
    line.unexpected = app.remaining();
}

std::string optionName(const std::string& argument) { return argument.substr(0, argument.find('=')); }

bool isValueOption(const std::string& name, const std::vector<std::string>& valueOptions)
{
    return std::find(valueOptions.begin(), valueOptions.end(), name) != valueOptions.end();
}

// CLI11's own refusal, in its words and then the usage.
CommandLineError refusal(const CLI::ParseError& error, const std::string& usage)
{
    return CommandLineError{std::string(error.what()) + "; " + usage};
}

}  // namespace

CommandLine readCommandLine(int argc, const char* const* argv, const std::vector<std::string>& valueOptions,
                            const std::string& usage)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    CommandLine line;
    try {
        parseInto(line, arguments, valueOptions);
        return line;
    } catch (const CLI::ArgumentMismatch& error) {
        // A value is taken whatever it looks like, so only the last argument can lack one.
        if (arguments.empty() || !isValueOption(optionName(arguments.back()), valueOptions)) {
            throw refusal(error, usage);
        }
    } catch (const CLI::ParseError& error) {
        throw refusal(error, usage);
    }
    // Read the rest again, so --help before it still shows the help and a stray argument is still named.
    const std::string missing = optionName(arguments.back());
    arguments.pop_back();
    try {
        parseInto(line, arguments, valueOptions);
    } catch (const CLI::ParseError& error) {
        throw refusal(error, usage);
    }
    line.valueMissing = missing;
    return line;
}

}  // namespace q47
