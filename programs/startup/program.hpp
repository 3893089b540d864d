// What every program of the suite does before its own work, in the suite's
// one wording: the standard descriptors made safe and SIGPIPE ignored, then
// the command line read with CLI11, --help and --version answered and a
// command line that is not understood refused with the program's usage.
// Every message of a program begins with its name.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

namespace quelvint::programs {

// The exit statuses of the suite.
inline constexpr int exit_done = 0;     // the work is done (or --help, --version answered)
inline constexpr int exit_failed = 1;   // an input could not be read, an output not written
inline constexpr int exit_refused = 2;  // a command line or an input rejected (with --strict, a fault of the input)

class Program {
public:
    // `name` begins each message and the version text; `description` heads
    // --help; `usage` (one or more lines, without the last line end)
    // follows each refusal.
    Program(std::string name, const std::string& description, std::string usage);

    // First thing in main, before any file is opened: descriptors 0, 1 and 2
    // are made open (a file opened later could otherwise take the number of
    // a closed one and receive the console's text), and a write to a pipe
    // whose reader has gone fails like any other write instead of ending
    // the program silently.  The exit status when the program cannot go on,
    // said on standard error.
    std::optional<int> start() const;

    // The options, added by the program before parse().
    CLI::App& options() { return app_; }

    // Adds --version where it is called in the list of --help; parse() adds
    // it after the program's options otherwise.
    void add_version();

    // The words of a command line not understood, when CLI11's own do not
    // say enough (they are the default).
    void set_wording(std::function<std::string(const CLI::ParseError&)> wording) { wording_ = std::move(wording); }

    // Reads the command line.  Nothing when the program goes on; else the
    // exit status: exit_done after --help or --version (written to `out`),
    // exit_refused after a command line that is not understood (said on
    // `err`, with the usage).
    std::optional<int> parse(int argc, char** argv, std::ostream& out = std::cout, std::ostream& err = std::cerr);

    const std::string& name() const { return name_; }

    // One message on standard error: "name: text".
    void say(std::string_view text) const;
    // A refusal: the message, the usage, and exit_refused to return.
    int refuse(std::string_view why) const;

private:
    std::string name_;
    std::string usage_;
    CLI::App app_;
    std::function<std::string(const CLI::ParseError&)> wording_;
};

}  // namespace quelvint::programs
