// Placeholder: evaluate_all one by one, replaced by the parallel batch.
#include "quelvint/quelvint.hpp"

namespace quelvint {

std::vector<Evaluation> evaluate_all(std::span<const Suspension> suspensions, unsigned, const Progress& progress) {
    std::vector<Evaluation> out;
    out.reserve(suspensions.size());
    for (const Suspension& s : suspensions) {
        out.push_back(evaluate(s));
        if (progress) progress(out.size(), suspensions.size());
    }
    return out;
}

}  // namespace quelvint
