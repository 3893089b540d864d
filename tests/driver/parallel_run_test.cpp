// The run on several jobs against the run one line after another: the same
// console text, leaf.out, hints, results and observed lines, on the
// reference runs, on generated files of every option, where the searches
// compete for the budget, and where the run stops or fails part-way; and the
// real program with --jobs 1 and --jobs 7.
#include "driver/input.hpp"
#include "driver/report.hpp"
#include "format/printer.hpp"
#include "leaf_gen.hpp"
#include "support/folder.hpp"
#include "support/reference_cases.hpp"
#include "support/run_support.hpp"
#include "support/texts.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

namespace quelvint::legacy {
namespace {

namespace fs = std::filesystem;
using support::astatic_line;
using support::design_line;
using support::Outcome;
using support::slurp;

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

struct Observed {
    Outcome outcome;
    std::vector<LineReport> lines;    // as the observer saw them
    bool observed_elsewhere = false;  // the observer was called off the calling thread
};

Observed observed_run(const std::string& leaf_in, const RunOptions& options) {
    std::istringstream in(leaf_in);
    std::ostringstream console, file, diag;
    Observed o;
    const auto caller = std::this_thread::get_id();
    o.outcome.result = run(in, console, file, diag, options, [&](const LineReport& line) {
        o.lines.push_back(line);
        o.observed_elsewhere = o.observed_elsewhere || std::this_thread::get_id() != caller;
    });
    o.outcome.console = console.str();
    o.outcome.file = file.str();
    o.outcome.diag = diag.str();
    return o;
}

// The run as one loop over the lines, the search budget and the BLF total
// carried from line to line: the program as it ran before it had workers,
// written out again from the report's parts.  Console and leaf.out, and the
// lines as an observer sees them.
Observed one_loop(const std::string& leaf_in) {
    std::istringstream is(leaf_in);
    std::ostringstream console, file;
    fieldio::Printer out(console, file);
    write_introduction(out);
    Observed o;
    LineReader reader(is);
    LeafLine in{0, {}};
    int nsrch = search_budget;
    long long total = 0;
    for (;;) {
        const LineRead r = read_line(reader, in);
        const Verdict verdict = check_line(r, in);
        if (verdict != Verdict::process) {
            if (verdict == Verdict::stop)
                write_stop(out);
            else
                write_input_error(out);
            break;
        }
        LineReport line;
        line.index = o.lines.size() + 1;
        line.line_number = reader.number();
        line.iopt = in.iopt;
        line.read = in.s;
        write_line_head(out, in.iopt, in.s);
        if (in.iopt == 2 || in.iopt == 3) {
            line.search = astatic_search(in.s, nsrch, in.iopt == 3 ? Shape::circular_arc : Shape::given);
            nsrch = line.search->budget_left;
            write_search(out, *line.search);
            line.final = line.search->end;
            line.evaluation = line.search->final;
            line.blf_line = line.search->blf_calls;
        } else {
            line.final = in.s;
            line.evaluation = evaluate(in.s);
            line.blf_line = line.evaluation.blf_calls;
        }
        total += line.blf_line;
        line.blf_total = total;
        write_final(out, line);
        o.lines.push_back(line);
    }
    o.outcome.console = console.str();
    o.outcome.file = file.str();
    o.outcome.result.lines_processed = o.lines.size();
    o.outcome.result.blf_calls = total;
    return o;
}

void expect_same_lines(const std::vector<LineReport>& a, const std::vector<LineReport>& b, const std::string& label) {
    ASSERT_EQ(a.size(), b.size()) << label;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const LineReport& x = a[i];
        const LineReport& y = b[i];
        EXPECT_EQ(x.index, i + 1) << label;
        EXPECT_EQ(x.index, y.index) << label;
        EXPECT_EQ(x.line_number, y.line_number) << label << " line " << i + 1;
        EXPECT_EQ(x.iopt, y.iopt) << label << " line " << i + 1;
        EXPECT_EQ(x.blf_line, y.blf_line) << label << " line " << i + 1;
        EXPECT_EQ(x.blf_total, y.blf_total) << label << " line " << i + 1;
        EXPECT_TRUE(x.final == y.final) << label << " line " << i + 1;
        EXPECT_EQ(bits(x.evaluation.fr2), bits(y.evaluation.fr2)) << label << " line " << i + 1;
        EXPECT_EQ(bits(x.evaluation.mass), bits(y.evaluation.mass)) << label << " line " << i + 1;
        ASSERT_EQ(x.search.has_value(), y.search.has_value()) << label << " line " << i + 1;
        if (x.search) {
            EXPECT_EQ(x.search->passes.size(), y.search->passes.size()) << label << " line " << i + 1;
            EXPECT_EQ(x.search->budget_left, y.search->budget_left) << label << " line " << i + 1;
            EXPECT_EQ(x.search->stop, y.search->stop) << label << " line " << i + 1;
        }
    }
}

// Everything a run leaves is the same.
void expect_same_run(const Observed& a, const Observed& b, const std::string& label) {
    EXPECT_EQ(a.outcome.console, b.outcome.console) << label;
    EXPECT_EQ(a.outcome.file, b.outcome.file) << label;
    EXPECT_EQ(a.outcome.diag, b.outcome.diag) << label;
    EXPECT_EQ(a.outcome.result.lines_processed, b.outcome.result.lines_processed) << label;
    EXPECT_EQ(a.outcome.result.input_failed, b.outcome.result.input_failed) << label;
    EXPECT_EQ(a.outcome.result.input_error, b.outcome.result.input_error) << label;
    EXPECT_EQ(a.outcome.result.blf_calls, b.outcome.result.blf_calls) << label;
    expect_same_lines(a.lines, b.lines, label);
}

// Several jobs, with a window that seven jobs do not divide and that the
// files below fill many times over, and with the default window.
const RunOptions one_job{1};
const RunOptions seven_small{7, 64};
const RunOptions seven{7};

// The lines of a generated file with the option digit of line n (from 0)
// replaced by option(n, digit).
template <class Option>
std::string with_options(const std::string& text, Option option) {
    std::string s = text;
    std::size_t n = 0;
    for (std::size_t at = 0; at < s.size(); ++n) {
        if (s[at] != '0') s[at] = option(n, s[at]);
        const std::size_t end = s.find('\n', at);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return s;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream is(text);
    for (std::string line; std::getline(is, line);) lines.push_back(line);
    return lines;
}

// Line `n` (from 1) of a text replaced by `line`.
std::string replace_line(const std::string& text, std::size_t n, const std::string& line) {
    std::size_t at = 0;
    for (std::size_t i = 1; i < n; ++i) at = text.find('\n', at) + 1;
    return text.substr(0, at) + line + text.substr(text.find('\n', at));
}

using support::reference_cases;

TEST(ParallelRun, ReferenceRunsAreTheSameOnSevenJobs) {
    for (const std::string& name : reference_cases()) {
        const fs::path dir = fs::path(QUELVINT_REFERENCE_DIR) / name;
        const std::string leaf_in = slurp((dir / "leaf.in").string());
        const Observed sequential = observed_run(leaf_in, one_job);
        for (const RunOptions& options : {seven_small, seven, RunOptions{7, 1}, RunOptions{0}}) {
            const Observed parallel = observed_run(leaf_in, options);
            EXPECT_EQ(parallel.outcome.console, slurp((dir / "stdout.txt").string())) << name;
            EXPECT_EQ(parallel.outcome.file, slurp((dir / "leaf.out").string())) << name;
            expect_same_run(parallel, sequential, name + " on " + std::to_string(options.jobs) + " jobs");
        }
    }
}

TEST(ParallelRun, GeneratedFilesOfEveryOption) {
    using bench::Mix;
    const std::string evaluations = bench::make_leaf_in(150, Mix::evaluate, 3);
    const std::string mixed = bench::make_leaf_in(150, Mix::all, 5);
    struct {
        const char* name;
        std::string leaf_in;
    } files[] = {
        {"option 1", evaluations},
        {"options 1, 2 and 3 in turn", mixed},
        {"options 1 and 4", with_options(evaluations, [](std::size_t n, char c) { return n % 2 ? '4' : c; })},
        {"searches only",
         with_options(mixed, [](std::size_t n, char c) { return c == '1' ? (n % 2 ? '2' : '3') : c; })},
    };
    for (const auto& f : files) {
        const Observed oracle = one_loop(f.leaf_in);
        ASSERT_EQ(oracle.lines.size(), 150u) << f.name;
        for (const RunOptions& options : {one_job, seven_small}) {
            const Observed o = observed_run(f.leaf_in, options);
            EXPECT_FALSE(o.observed_elsewhere) << f.name;
            EXPECT_EQ(o.outcome.diag, "") << f.name;
            EXPECT_FALSE(o.outcome.result.input_failed) << f.name;
            Observed expected = oracle;
            expected.outcome.diag = o.outcome.diag;
            expect_same_run(o, expected, std::string(f.name) + " on " + std::to_string(options.jobs) + " jobs");
        }
    }
}

// The count of search lines whose passes the report shows, line by line.
std::vector<std::size_t> passes(const Observed& o) {
    std::vector<std::size_t> n;
    for (const LineReport& line : o.lines)
        if (line.search) n.push_back(line.search->passes.size());
    return n;
}

TEST(ParallelRun, SearchesCompetingForTheBudgetAreAnalysedAgain) {
    const std::string searches = with_options(bench::make_leaf_in(24, bench::Mix::all, 9),
                                              [](std::size_t n, char c) { return c == '1' ? (n % 2 ? '2' : '3') : c; });
    struct {
        const char* name;
        std::string leaf_in;
        std::vector<std::size_t> passes;  // of the run one line after another
    } files[] = {
        // The first search takes the whole budget (17 passes, the longest
        // a line can take) while the workers begin the next ones with all
        // of it: every search begun meanwhile made more than the one pass
        // it is allowed, and is made again.
        {"a search that never settles, then many that do",
         design_line('3') + "\n" + searches.substr(0, searches.size() - 2) + astatic_line('2') + "\n" +
             astatic_line('3') + "\n0\n",
         [] {
             std::vector<std::size_t> n(27, 1);
             n[0] = 17;
             return n;
         }()},
        // Five passes each: 17, 12, 7 and 2 left; the fourth is cut to two
        // passes with the true budget, and from then on each has one.
        {"searches that share the budget",
         [] {
             std::string s;
             for (int i = 0; i < 12; ++i) s += astatic_line('2') + "\n";
             return s + "0\n";
         }(),
         {5, 5, 5, 2, 1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const auto& f : files) {
        const Observed oracle = one_loop(f.leaf_in);
        ASSERT_EQ(passes(oracle), f.passes) << f.name;
        const Observed sequential = observed_run(f.leaf_in, one_job);
        EXPECT_EQ(sequential.outcome.result.reanalysed, 0u) << f.name;
        const Observed parallel = observed_run(f.leaf_in, seven);
        EXPECT_GT(parallel.outcome.result.reanalysed, 0u) << f.name << ": the searches never had to be made again";
        RecordProperty(std::string("reanalysed: ") + f.name, static_cast<int>(parallel.outcome.result.reanalysed));
        Observed expected = oracle;
        expected.outcome.diag = "";
        expect_same_run(sequential, expected, f.name);
        expect_same_run(parallel, expected, f.name);
    }
}

TEST(ParallelRun, ASearchWithLessBudgetIsTheLongerSearchCutShort) {
    // The scheme the parallel run rests on: a search given budget T makes
    // max(T, 1) passes of the search given any budget S >= T, or all of
    // them if that one stopped sooner, and finds the same.
    const std::vector<std::string> generated = lines_of(bench::make_leaf_in(3, bench::Mix::all, 11));
    std::vector<LeafLine> lines;
    for (const std::string& text :
         {astatic_line('2'), astatic_line('3'), design_line('3'), design_line('2'), generated[1], generated[2]}) {
        std::istringstream is(text + "\n");
        LineReader reader(is);
        LeafLine line{0, {}};
        ASSERT_EQ(read_line(reader, line).status, ReadStatus::read) << text;
        ASSERT_TRUE(line.iopt == 2 || line.iopt == 3) << text;
        lines.push_back(line);
    }
    for (const LeafLine& line : lines) {
        const Shape shape = line.iopt == 3 ? Shape::circular_arc : Shape::given;
        for (const int s : {17, 4}) {
            const SearchResult longer = astatic_search(line.s, s, shape);
            for (int t = -1; t <= s; ++t) {
                const SearchResult r = astatic_search(line.s, t, shape);
                const std::size_t allowed = static_cast<std::size_t>(std::max(t, 1));
                const bool cut_short = longer.passes.size() > allowed;
                EXPECT_EQ(r.budget_left, t - static_cast<int>(r.passes.size()));
                ASSERT_EQ(r.passes.size(), cut_short ? allowed : longer.passes.size()) << t << " of " << s;
                for (std::size_t k = 0; k < r.passes.size(); ++k) {
                    EXPECT_EQ(bits(r.passes[k].xu), bits(longer.passes[k].xu));
                    EXPECT_EQ(bits(r.passes[k].yu), bits(longer.passes[k].yu));
                    EXPECT_EQ(bits(r.passes[k].fr2), bits(longer.passes[k].fr2));
                    EXPECT_EQ(bits(r.passes[k].nlin), bits(longer.passes[k].nlin));
                    EXPECT_EQ(r.passes[k].step_taken, longer.passes[k].step_taken);
                }
                if (cut_short) {
                    // Stopped by the budget, with the step of its last pass.
                    EXPECT_EQ(r.stop, r.passes.back().step_taken ? SearchStop::budget_spent : SearchStop::no_step);
                    continue;
                }
                EXPECT_EQ(r.stop, longer.stop) << t << " of " << s;
                EXPECT_TRUE(r.end == longer.end) << t << " of " << s;
                EXPECT_EQ(bits(r.final.fr2), bits(longer.final.fr2));
                EXPECT_EQ(bits(r.final.xfrc), bits(longer.final.xfrc));
                EXPECT_EQ(r.blf_calls, longer.blf_calls);
            }
        }
    }
}

TEST(ParallelRun, AStopOrAnInputErrorPartWayThroughALongFile) {
    const std::string file = bench::make_leaf_in(500, bench::Mix::evaluate, 13);
    const std::string no_closing = file.substr(0, file.size() - 2);
    struct {
        const char* name;
        std::string leaf_in;
        std::size_t processed;
        std::string hint;
        long no_springs = 0;  // lines whose spring cannot exist
    } cases[] = {
        {"a stop line", replace_line(file, 400, "0 and whatever follows"), 399, ""},
        {"a blank line", replace_line(file, 400, ""), 399, ""},
        {"a field that is not a number", replace_line(file, 400, "1 1.500-2.003O.00"), 399,
         "quelvint: leaf.in line 400, columns 13-17 (wu): \"3O.00\" is not a number\n"},
        {"an option out of range", replace_line(file, 400, design_line('7')), 399,
         "quelvint: leaf.in line 400, column 1 (iopt): option 7 is out of range (0 to 4)\n"},
        {"no closing line", no_closing, 500,
         "quelvint: leaf.in ends after line 500 without a closing line with 0 in column 1\n"},
        // Springs of no thickness part-way: a warning on the diagnostic
        // stream for each, in the order of the lines, and the run goes on.
        {"springs that cannot exist", replace_line(replace_line(file, 123, "1"), 321, "2 -1.80-0.6030.00"), 500, "", 2},
    };
    for (const auto& c : cases) {
        const Observed sequential = observed_run(c.leaf_in, one_job);
        EXPECT_EQ(sequential.outcome.result.lines_processed, c.processed) << c.name;
        EXPECT_EQ(sequential.outcome.diag.substr(sequential.outcome.diag.size() - c.hint.size()), c.hint) << c.name;
        // Each line of no spring warns of its length, width, thickness and modulus.
        EXPECT_EQ(std::count(sequential.outcome.diag.begin(), sequential.outcome.diag.end(), '\n'),
                  4 * c.no_springs + (c.hint.empty() ? 0 : 1))
            << c.name << ": " << sequential.outcome.diag;
        const std::string& closing = c.hint.empty() ? support::stop : support::input_error;
        EXPECT_EQ(sequential.outcome.console, sequential.outcome.file + closing) << c.name;
        expect_same_run(observed_run(c.leaf_in, seven_small), sequential, c.name);
    }
    const auto& c = cases[2];
    expect_same_run(observed_run(c.leaf_in, seven), observed_run(c.leaf_in, one_job), c.name);
}

TEST(ParallelRun, AnObserverThatThrowsStopsTheReportWhereOneJobStops) {
    const std::string file = bench::make_leaf_in(300, bench::Mix::all, 17);
    const auto stopped_run = [&](const RunOptions& options) {
        std::istringstream in(file);
        std::ostringstream console, leaf_out, diag;
        std::size_t seen = 0;
        std::string what;
        try {
            run(in, console, leaf_out, diag, options, [&](const LineReport& line) {
                ++seen;
                if (line.index == 150) throw std::runtime_error("observer gives up");
            });
        } catch (const std::runtime_error& e) {
            what = e.what();
        }
        EXPECT_EQ(what, "observer gives up");
        EXPECT_EQ(seen, 150u);
        return console.str() + "\n--- leaf.out\n" + leaf_out.str() + "\n--- diag\n" + diag.str();
    };
    const std::string sequential = stopped_run(one_job);
    EXPECT_NE(sequential.find("iopt=3"), std::string::npos);
    EXPECT_EQ(stopped_run(seven_small), sequential);
    EXPECT_EQ(stopped_run(seven), sequential);
}

// A text handed out one byte at a time, counting the line ends read.
class CountingLines : public std::streambuf {
public:
    explicit CountingLines(std::string text) : text_(std::move(text)) {}
    std::size_t lines_read() const { return lines_; }

protected:
    int_type underflow() override {
        if (at_ == text_.size()) return traits_type::eof();
        if (at_ > 0 && text_[at_ - 1] == '\n') ++lines_;
        setg(&text_[at_], &text_[at_], &text_[at_] + 1);
        ++at_;
        return traits_type::to_int_type(*gptr());
    }

private:
    std::string text_;
    std::size_t at_ = 0;
    std::atomic<std::size_t> lines_{0};
};

TEST(ParallelRun, ReadsNoFurtherAheadThanTheWindow) {
    // Whatever the length of the file, no more lines are read than the
    // window holds beyond the line being reported: memory stays flat.
    const std::size_t lines = 600;
    for (const RunOptions options : {RunOptions{7, 64}, RunOptions{3, 5}}) {
        CountingLines text(bench::make_leaf_in(lines, bench::Mix::evaluate, 31));
        std::istream in(&text);
        std::ostringstream console, file, diag;
        std::size_t most_ahead = 0;
        const RunResult r = run(in, console, file, diag, options, [&](const LineReport& line) {
            // One look at the count: the reader moves on between two.
            const std::size_t read = text.lines_read();
            most_ahead = std::max(most_ahead, read - std::min(read, line.line_number));
        });
        EXPECT_EQ(r.lines_processed, lines);
        EXPECT_LE(most_ahead, options.window) << options.window;
        EXPECT_GT(most_ahead, 1u) << "the run never read ahead";
    }
}

// A stream buffer that takes `room` bytes and then fails every write, as a
// full disk does.
class FullAfter : public std::streambuf {
public:
    explicit FullAfter(std::size_t room) : room_(room) {}
    const std::string& taken() const { return taken_; }

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        const auto fits = std::min<std::size_t>(static_cast<std::size_t>(n), room_ - taken_.size());
        taken_.append(s, fits);
        return static_cast<std::streamsize>(fits);
    }
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof()) || taken_.size() == room_) return traits_type::eof();
        taken_.push_back(traits_type::to_char_type(c));
        return c;
    }

private:
    std::size_t room_;
    std::string taken_;
};

TEST(ParallelRun, AFailedWriteLosesNothingElse) {
    const std::string file = bench::make_leaf_in(120, bench::Mix::all, 19);
    for (const bool console_fails : {true, false}) {
        const auto failing_run = [&](const RunOptions& options) {
            std::istringstream in(file);
            FullAfter full(100'000);
            std::ostream failing(&full);
            std::ostringstream good, diag;
            const RunResult r =
                console_fails ? run(in, failing, good, diag, options) : run(in, good, failing, diag, options);
            EXPECT_TRUE(failing.bad());
            EXPECT_EQ(r.lines_processed, 120u);
            EXPECT_EQ(full.taken().size(), 100'000u);
            return full.taken() + "\n--- the other output\n" + good.str() + "\n--- diag\n" + diag.str();
        };
        const std::string sequential = failing_run(one_job);
        EXPECT_EQ(failing_run(seven_small), sequential) << console_fails;
        EXPECT_EQ(failing_run(seven), sequential) << console_fails;
    }
}

// The real program in a folder of its own, with --jobs N.
class ProgramFolder : public support::Folder {
protected:
    struct Ran {
        int status = -1;
        std::string console, leaf_out, err;
    };

    // Runs the program on `leaf_in` with `--jobs jobs`; the console goes to
    // `console` when given (a path such as /dev/full), and leaf.out is made
    // a link to `leaf_out` when given.
    Ran run(const std::string& leaf_in, unsigned jobs, const std::string& console = "",
            const std::string& leaf_out = "", const std::string& options = "") {
        const fs::path work = dir / ("jobs" + std::to_string(jobs));
        fs::remove_all(work);
        fs::create_directory(work);
        std::ofstream(work / "leaf.in", std::ios::binary) << leaf_in;
        if (!leaf_out.empty()) fs::create_symlink(leaf_out, work / "leaf.out");
        const std::string out = console.empty() ? (work / "console.txt").string() : console;
        const std::string cmd = "cd '" + work.string() + "' && '" QUELVINT_EXE "' --jobs " + std::to_string(jobs) +
                                " " + options + " >'" + out + "' 2>'" + (dir / "stderr.txt").string() + "' </dev/null";
        const int status = std::system(cmd.c_str());
        Ran r;
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.console = console.empty() ? slurp(out) : "";
        r.leaf_out = leaf_out.empty() ? slurp((work / "leaf.out").string()) : "";
        r.err = slurp((dir / "stderr.txt").string());
        return r;
    }

    static void expect_same(const Ran& a, const Ran& b, const std::string& label) {
        EXPECT_EQ(a.status, b.status) << label;
        EXPECT_EQ(a.console, b.console) << label;
        EXPECT_EQ(a.leaf_out, b.leaf_out) << label;
        EXPECT_EQ(a.err, b.err) << label;
    }
};

TEST_F(ProgramFolder, ParallelProgramPrintsEveryReferenceRunOnOneAndSevenJobs) {
    for (const std::string& name : reference_cases()) {
        const fs::path ref = fs::path(QUELVINT_REFERENCE_DIR) / name;
        const std::string leaf_in = slurp((ref / "leaf.in").string());
        const Ran one = run(leaf_in, 1);
        EXPECT_EQ(one.status, 0) << name;
        EXPECT_EQ(one.console, slurp((ref / "stdout.txt").string())) << name;
        EXPECT_EQ(one.leaf_out, slurp((ref / "leaf.out").string())) << name;
        expect_same(run(leaf_in, 7), one, name);
    }
}

TEST_F(ProgramFolder, ParallelProgramOnAFullDisk) {
    const std::string leaf_in = bench::make_leaf_in(90, bench::Mix::all, 23);
    // leaf.out on a full disk: the console report is complete all the same.
    const Ran one = run(leaf_in, 1, "", "/dev/full");
    EXPECT_EQ(one.status, 1);
    EXPECT_TRUE(ends_with(one.err, "\nquelvint: leaf.out is incomplete: No space left on device\n")) << one.err;
    EXPECT_EQ(one.console, one_loop(leaf_in).outcome.console);
    expect_same(run(leaf_in, 7, "", "/dev/full"), one, "leaf.out on /dev/full");
    // The console on a full disk: leaf.out is complete.
    const Ran full_console = run(leaf_in, 1, "/dev/full");
    EXPECT_EQ(full_console.status, 1);
    EXPECT_NE(full_console.err.find("\nquelvint: the report on the console is incomplete: "), std::string::npos)
        << full_console.err;
    EXPECT_EQ(full_console.leaf_out, one_loop(leaf_in).outcome.file);
    expect_same(run(leaf_in, 7, "/dev/full"), full_console, "console on /dev/full");
}

TEST_F(ProgramFolder, ParallelProgramWritesTheSameRecords) {
    // The records come from the observer, which sees the lines in order.
    const std::string leaf_in = bench::make_leaf_in(60, bench::Mix::all, 37);
    const std::string options = "--json lines.jsonl --csv lines.csv --strict";
    const Ran one = run(leaf_in, 1, "", "", options);
    const std::string json = slurp((dir / "jobs1" / "lines.jsonl").string());
    const std::string csv = slurp((dir / "jobs1" / "lines.csv").string());
    EXPECT_EQ(std::count(json.begin(), json.end(), '\n'), 60);
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 61);
    expect_same(run(leaf_in, 7, "", "", options), one, "records");
    EXPECT_EQ(slurp((dir / "jobs7" / "lines.jsonl").string()), json);
    EXPECT_EQ(slurp((dir / "jobs7" / "lines.csv").string()), csv);
}

TEST_F(ProgramFolder, ParallelProgramStopsAtAnInputErrorPartWay) {
    const std::string leaf_in =
        replace_line(bench::make_leaf_in(200, bench::Mix::all, 29), 150, "2 -1.80-0.60 30.0 7.6x");
    const Ran one = run(leaf_in, 1);
    EXPECT_EQ(one.status, 0);
    EXPECT_TRUE(ends_with(one.err, "\nquelvint: leaf.in line 150, columns 18-22 (xo): \" 7.6x\" is not a number\n"))
        << one.err;
    EXPECT_EQ(one.console, one.leaf_out + support::input_error);
    expect_same(run(leaf_in, 7), one, "input error at line 150");
}

}  // namespace
}  // namespace quelvint::legacy
