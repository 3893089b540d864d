#include "driver/leaf_in.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace quelvint::legacy {

bool open_leaf_in(std::ifstream& in, const char* name, const char* program, std::ostream& err) {
    // A directory opens like a file on this platform and fails only on the
    // first read: refuse it here, with the reason the read would give.
    std::error_code ec;
    if (std::filesystem::is_directory(name, ec)) {
        err << program << ": cannot read " << name << ": " << std::make_error_code(std::errc::is_a_directory).message()
            << "\n";
        return false;
    }
    errno = 0;
    in.open(name, std::ios::binary);
    if (!in.is_open()) {
        err << program << ": cannot read " << name << ": " << (errno != 0 ? std::strerror(errno) : "unknown error")
            << "\n";
        return false;
    }
    return true;
}

}  // namespace quelvint::legacy
