// The start-up every program shares: the command line read in the suite's
// one wording, --help and --version answered, a refusal said with the usage
// and status 2, and --version placed where the program wants it in --help.
#include "programs/startup/program.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace quelvint::programs {
namespace {

// Runs a small throwaway program against in-memory streams and checks what it answers. Each test
// hands its arguments to parse(), which builds a fresh Program, so no state passes from one test
// to the next. The status, both texts and the value read for --n come back in one Parsed. An empty
// status means that the program goes on with its work; a filled one is the status it ends with.
struct Parsed {
    std::optional<int> status;
    std::string out, err;
    int n = -1;
};

// A program "demo" with one option, --n N, read from `args`.
Parsed parse(std::vector<std::string> args, bool version_first = false,
             std::function<std::string(const CLI::ParseError&)> wording = {}) {
    Program program("demo", "Does a demonstration.", "usage: demo [--n N]\n       demo --other");
    // Help lists the options in the order they were added, so this call has to stand before --n is
    // added.
    if (version_first) program.add_version();
    Parsed p;
    // The option is bound to p.n itself, so p has to exist before the option and outlive the
    // parse.
    program.options().add_option("--n", p.n, "How many")->type_name("N");
    if (wording) program.set_wording(std::move(wording));
    // The name goes in as argv[0] before any pointer is taken: inserting later could move the
    // strings and leave the pointers in argv dangling.
    args.insert(args.begin(), "demo");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    std::ostringstream out, err;
    p.status = program.parse(static_cast<int>(argv.size()), argv.data(), out, err);
    p.out = out.str();
    p.err = err.str();
    return p;
}

TEST(Program, AnswersHelpAndVersionOnStandardOutput) {
    const Parsed help = parse({"--help"});
    EXPECT_EQ(help.status, exit_done);
    EXPECT_TRUE(help.out.starts_with("Does a demonstration.\nUsage: demo [OPTIONS]\n")) << help.out;
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(parse({"-h"}).out, help.out);

    const Parsed version = parse({"--version"});
    EXPECT_EQ(version.status, exit_done);
    EXPECT_TRUE(version.out.starts_with("demo ")) << version.out;
    EXPECT_TRUE(version.out.ends_with("\n")) << version.out;
    // The first line end is also the last character, so the answer is exactly one line.
    EXPECT_EQ(version.out.find('\n'), version.out.size() - 1) << version.out;
    EXPECT_EQ(version.err, "");
}

TEST(Program, RefusesWhatItDoesNotUnderstandWithTheUsage) {
    const std::string usage = "usage: demo [--n N]\n       demo --other\n";
    struct {
        std::vector<std::string> args;
        std::string said;
    } cases[] = {
        {{"--bogus"}, "The following argument was not expected: --bogus"},
        {{"--n"}, "--n: 1 required N missing"},
        {{"--n", "x"}, "Could not convert: --n = x"},
        {{"extra"}, "The following argument was not expected: extra"},
    };
    for (const auto& c : cases) {
        const Parsed p = parse(c.args);
        EXPECT_EQ(p.status, exit_refused) << c.args[0];
        EXPECT_EQ(p.err, "demo: " + c.said + "\n" + usage) << c.args[0];
        EXPECT_EQ(p.out, "") << c.args[0];
    }
    // The program's own words, where CLI11's do not say enough.
    const Parsed worded =
        parse({"--bogus"}, false, [](const CLI::ParseError& e) { return "[" + std::string(e.what()) + "]"; });
    EXPECT_EQ(worded.err, "demo: [The following argument was not expected: --bogus]\n" + usage);
}

TEST(Program, GoesOnWithTheOptionsRead) {
    const Parsed p = parse({"--n", "7"});
    EXPECT_EQ(p.status, std::nullopt);
    EXPECT_EQ(p.n, 7);
    // The joined text is empty only if both streams stayed silent.
    EXPECT_EQ(p.out + p.err, "");
}

TEST(Program, VersionComesLastInTheHelpUnlessAddedFirst) {
    const std::string last = parse({"--help"}).out, first = parse({"--help"}, true).out;
    EXPECT_LT(last.find("--n N"), last.find("--version"));
    EXPECT_LT(first.find("--version"), first.find("--n N"));
    EXPECT_EQ(parse({"--version"}, true).out, parse({"--version"}).out);
}

}  // namespace
}  // namespace quelvint::programs
