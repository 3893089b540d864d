// The complete runs of tests/data/reference/: the names of their folders
// under QUELVINT_REFERENCE_DIR (which the test program defines), sorted.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace quelvint::support {

inline std::vector<std::string> reference_cases() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(QUELVINT_REFERENCE_DIR))
        if (entry.is_directory()) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace quelvint::support
