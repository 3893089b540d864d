/*
 * Accepts a text only if std::from_chars uses up all of it as an unsigned number: "8" and "0"
 * pass, while "", "-1", " 8" and "8x" get a message back.
 */
#include "driver/jobs.hpp"

#include <charconv>
#include <system_error>

namespace quelvint::legacy {

std::string jobs_fault(std::string_view text) {
    unsigned n = 0;
    const char* const end = text.data() + text.size();
    const auto [stop, ec] = std::from_chars(text.data(), end, n);
    if (!text.empty() && ec == std::errc{} && stop == end) return {};
    const std::string what = "'" + std::string(text) + "' is not a number of threads: ";
    const char* const mend = "give a whole number such as 8, or 0 for one per hardware thread";
    return what + (ec == std::errc::result_out_of_range ? "it is too large; " : "") + mend;
}

}  // namespace quelvint::legacy
