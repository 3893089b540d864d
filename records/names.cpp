/*
 * Picks the closest known word by edit distance, then drops it if it is too far off to be a
 * plausible slip. nearest() scores each candidate with distance() and common_start(), and applies
 * the cut-off once, to the winner.
 */
#include "records/names.hpp"

#include <algorithm>
#include <limits>

namespace quelvint::records {
namespace {

// Optimal string alignment distance: insertions, deletions, substitutions
// and swaps of two neighbours each cost one.
std::size_t distance(std::string_view a, std::string_view b) {
    // d[i][j] is the distance between the first i characters of a and the first j of b.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // "ab" against "ba" costs d[0][0] + 1 = 1 here, where two substitutions would cost 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

std::size_t common_start(std::string_view a, std::string_view b) {
    std::size_t n = 0;
    while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
    return n;
}

}  // namespace

std::string nearest(std::string_view word, const std::vector<std::string_view>& known) {
    std::string_view best;
    std::size_t best_distance = std::numeric_limits<std::size_t>::max(), best_start = 0;
    for (const std::string_view k : known) {
        const std::size_t dd = distance(word, k), start = common_start(word, k);
        // Both comparisons are strict, so on a full tie the earlier entry of known stays.
        if (dd < best_distance || (dd == best_distance && start > best_start)) {
            best = k;
            best_distance = dd;
            best_start = start;
        }
    }
    // A misspelling changes a few letters, and never most of a short word.
    const std::size_t allowed = std::max<std::size_t>(1, std::min<std::size_t>(3, (word.size() + 1) / 2));
    // Two letters allow 1 change, three allow 2, five or more allow 3. The last test rejects words
    // with nothing in common: "a" against "b" is within the allowed 1, but that is its whole
    // length.
    if (best.empty() || best_distance > allowed || best_distance >= std::max(word.size(), best.size())) return {};
    return std::string(best);
}

}  // namespace quelvint::records
