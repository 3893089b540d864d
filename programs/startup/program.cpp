/*
 * Each opening step hands main an exit status to return, or nothing when the program may go on;
 * start() comes before the options are added, parse() after.
 */
#include "programs/startup/program.hpp"

#include "files/descriptors.hpp"

namespace quelvint::programs {

// app_ reads name_, since name has been moved from by then; this needs name_ declared before app_.
Program::Program(std::string name, const std::string& description, std::string usage)
    : name_(std::move(name)), usage_(std::move(usage)), app_(description, name_) {}

std::optional<int> Program::start() const {
    if (files::guard_standard_descriptors() == files::StandardDescriptors::cannot_open_null) {
        say("a standard descriptor is closed and /dev/null cannot be opened in its place");
        return exit_failed;
    }
    files::ignore_broken_pipes();
    return std::nullopt;
}

void Program::add_version() { app_.set_version_flag("--version", name_ + " " + QUELVINT_VERSION); }

std::optional<int> Program::parse(int argc, char** argv, std::ostream& out, std::ostream& err) {
    // Keeps the place in --help that an earlier add_version() chose.
    if (app_.get_version_ptr() == nullptr) add_version();
    // CLI11's help and version requests are ParseErrors too: caught after the general handler,
    // --help would end in exit_refused.
    try {
        app_.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app_.exit(e, out, err);
    } catch (const CLI::CallForVersion& e) {
        return app_.exit(e, out, err);
    } catch (const CLI::ParseError& e) {
        // An empty wording_ cannot be called, hence the test.
        err << name_ << ": " << (wording_ ? wording_(e) : std::string(e.what())) << "\n" << usage_ << "\n";
        return exit_refused;
    }
    return std::nullopt;
}

void Program::say(std::string_view text) const { std::cerr << name_ << ": " << text << "\n"; }

int Program::refuse(std::string_view why) const {
    say(why);
    std::cerr << usage_ << "\n";
    return exit_refused;
}

}  // namespace quelvint::programs
