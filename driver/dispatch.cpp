/*
 * Both stages branch on st.in.iopt alone, so option 3 goes through arc_setup, astatic_search and
 * final_report in turn.
 */
#include "driver/dispatch.hpp"

#include "analysis/analysis.hpp"

namespace quelvint {

void option3_stage(SpringState& st, fmt::Printer& out) {
    if (st.in.iopt == 3) arc_setup(st, out);
}

void analysis_stage(SpringState& st, fmt::Printer& out) {
    if (st.in.iopt == 2 || st.in.iopt == 3) astatic_search(st, out);
    final_report(st, out);
}

}  // namespace quelvint
