// The number of threads a program is told to use (--jobs N): a whole number,
// 0 for one per hardware thread.  Shared by every program of the suite, so
// that each refuses a wrong count in the same words.
#pragma once

#include <string>
#include <string_view>

namespace quelvint::legacy {

// Why `text` is not a number of threads, or an empty string when it is one.
std::string jobs_fault(std::string_view text);

}  // namespace quelvint::legacy
