// A temporary folder to run a real program in: its files, its console and
// its standard error kept beside the folder, outside it.  Removed after the
// test whatever modes the test left on it.
#pragma once

#include "support/run_support.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace quelvint::support {

class Folder : public ::testing::Test {
protected:
    void SetUp() override {
        std::string templ = (std::filesystem::temp_directory_path() / "quelvint-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        dir = templ;
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(dir, ec);
        for (const char* tail : {".sh", ".stdout", ".stderr", ".console"}) std::filesystem::remove(beside(tail), ec);
    }

    void put(const std::string& name, const std::string& text) {
        std::ofstream f(dir / name, std::ios::binary);
        f << text;
    }
    std::string get(const std::string& name) const { return slurp((dir / name).string()); }
    bool exists(const std::string& name) const { return std::filesystem::exists(dir / name); }
    // A file next to the folder, outside it.
    std::filesystem::path beside(const char* tail) const { return std::filesystem::path(dir.string() + tail); }

    // Runs `program args` (args as the shell reads them) in the folder, with
    // no standard input; returns its exit status (-1: it did not exit).
    int run_program(const std::string& program, const std::string& args) {
        const std::filesystem::path script = beside(".sh");
        std::ofstream(script) << "cd '" << dir.string() << "' && '" << program << "' " << args << " >'"
                              << beside(".stdout").string() << "' 2>'" << beside(".stderr").string()
                              << "' </dev/null\n";
        const int status = std::system(("sh '" + script.string() + "'").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string out() const { return slurp(beside(".stdout").string()); }
    std::string err() const { return slurp(beside(".stderr").string()); }

    std::filesystem::path dir;
};

}  // namespace quelvint::support
