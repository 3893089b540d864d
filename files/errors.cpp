/*
 * Turns errno values into text for failure messages.
 */
#include "files/errors.hpp"

#include <cstring>

namespace quelvint::files {

// Zero is kept from strerror, which would word it as success.
std::string reason(int err) { return err != 0 ? std::strerror(err) : "unknown error"; }

}  // namespace quelvint::files
