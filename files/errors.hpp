// The system's reason for a failed call, in words, the same in every program.
#pragma once

#include <string>

namespace quelvint::files {

// The system's text for `err`, an errno value ("No space left on device"),
// or "unknown error" for 0: a failure whose cause was not recorded.
std::string reason(int err);

}  // namespace quelvint::files
