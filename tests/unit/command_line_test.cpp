// The tools' command lines: what each kind of argument list gives to the tool that judges it, above all
// the values that look like options, repeats kept in order, and a value missing at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "command_line.h"

namespace q47 {
namespace {

// The three options every read declares; the main test checks each of them in every case, so an
// option given nothing must still come back with an empty list, since at() throws for an absent
// key.
const std::vector<std::string> OPTIONS = {"--seed", "--frame", "--out"};

// Takes the list by value, so prepending the program name "tool" as argv[0] leaves the caller's
// list alone; the arguments under test then start at argv[1].
CommandLine read(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "tool");
    // The pointers are taken only after the insert, so no growth of the string vector can leave
    // them dangling; they stay valid until readCommandLine returns.
    std::vector<const char*> argv(arguments.size());
    std::transform(arguments.begin(), arguments.end(), argv.begin(), [](const std::string& a) { return a.c_str(); });
    // "usage: tool" is the text the error test expects to find after "; " in the message of a
    // refused line.
    return readCommandLine(static_cast<int>(argv.size()), argv.data(), OPTIONS, "usage: tool");
}

struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::map<std::string, std::vector<std::string>> values;  // options left out: given no value
    // Arguments no option took, in their given order: in the unknown-options case "2" stays here
    // and is not taken as a value of the unknown "--zoom".
    std::vector<std::string> unexpected;
    // The option left without a value, empty when none; a missing value does not clear help or the
    // unexpected list, as the cases with "--help" or "--zoom" before it show.
    std::string valueMissing;
    bool help;
};

TEST(CommandLine, GivesEachOptionItsValuesAndNamesWhatNoOptionTook)
{
    const std::vector<Case> cases = {
        {"nothing", {}, {}, {}, "", false},
        {"one value each", {"--seed", "7", "--out", "a.png"}, {{"--seed", {"7"}}, {"--out", {"a.png"}}}, {}, "", false},
        {"joined with =", {"--seed=0x10", "--frame=-3"}, {{"--seed", {"0x10"}}, {"--frame", {"-3"}}}, {}, "", false},
        {"a negative value", {"--frame", "-2147483648"}, {{"--frame", {"-2147483648"}}}, {}, "", false},
        {"a value that looks like an option", {"--seed", "--frame"}, {{"--seed", {"--frame"}}}, {}, "", false},
        {"an empty value", {"--out", ""}, {{"--out", {""}}}, {}, "", false},
        {"repeats kept in order",
         {"--frame", "2", "--seed", "1", "--frame", "1"},
         {{"--frame", {"2", "1"}}, {"--seed", {"1"}}},
         {},
         "",
         false},
        {"one value, then a bare one", {"--seed", "1", "2"}, {{"--seed", {"1"}}}, {"2"}, "", false},
        {"unknown options",
         {"--zoom", "2", "-x", "--seed", "1"},
         {{"--seed", {"1"}}},
         {"--zoom", "2", "-x"},
         "",
         false},
        {"no prefix matching", {"--se", "1"}, {}, {"--se", "1"}, "", false},
        {"value missing at the end", {"--seed", "1", "--frame"}, {{"--seed", {"1"}}}, {}, "--frame", false},
        {"value missing after =", {"--out="}, {}, {}, "--out", false},
        {"help before a missing value", {"--help", "--seed"}, {}, {}, "--seed", true},
        {"stray argument before a missing value", {"--zoom", "--seed"}, {}, {"--zoom"}, "--seed", false},
        {"help among values", {"--seed", "1", "--help"}, {{"--seed", {"1"}}}, {}, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandLine line = read(c.arguments);
        // Comparing every option, including those the case leaves out, catches a value that lands
        // on the wrong option.
        for (const std::string& option : OPTIONS) {
            const auto expected = c.values.find(option);
            EXPECT_EQ(line.values.at(option),
                      expected == c.values.end() ? std::vector<std::string>{} : expected->second)
                << option;
        }
        EXPECT_EQ(line.unexpected, c.unexpected);
        EXPECT_EQ(line.valueMissing, c.valueMissing);
        EXPECT_EQ(line.help, c.help);
        // No case passes --version, so the flag must stay false throughout.
        EXPECT_FALSE(line.version);
    }
}

TEST(CommandLine, VersionIsAFlagOfItsOwn)
{
    const CommandLine line = read({"--version"});
    EXPECT_TRUE(line.version);
    EXPECT_FALSE(line.help);
}

// Both lists give a value to a flag; read must throw CommandLineError rather than return, and the
// message must carry the usage text after "; ". Any other exception type escapes the catch and
// fails the test.
TEST(CommandLine, WhatCli11RefusesComesBackAsOneError)
{
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--help=x"}, std::vector<std::string>{"--seed", "1", "--version=maybe"}}) {
        SCOPED_TRACE(arguments.back());
        try {
            read(arguments);
            ADD_FAILURE() << "no error";
        } catch (const CommandLineError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find("; usage: tool"), std::string::npos) << message;
        }
    }
}

}  // namespace
}  // namespace q47
