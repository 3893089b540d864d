#include "files/output_names.hpp"

#include "files/links.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace quelvint::files {
namespace {

std::filesystem::path resolved(const std::string& name) {
    // Absolute first: a relative name with no existing part comes back from
    // weakly_canonical as it was.
    const std::string file = follow_links(name).file;
    std::error_code ec;
    const auto p = std::filesystem::weakly_canonical(std::filesystem::absolute(file, ec), ec);
    return ec ? std::filesystem::path(file) : p;
}

bool is_folder(const std::string& name) {
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// How to mend an output's name.
std::string mend(const RunFile& f) {
    return f.given ? "name another file for " + f.what : "rename or remove " + f.name + ": the run creates it anew";
}

// "--json would write x, which is leaf.in", or for a name of the program's
// own, "leaf.out is leaf.in".
std::string clash(const RunFile& output, const RunFile& other) {
    const std::string object = other.given || other.what == other.name ? other.what : other.what + " " + other.name;
    // "--csv would write leaf.in, which is leaf.in" says it twice.
    if (output.given && output.name == other.name && !other.given)
        return output.what + " would overwrite " + object + "; " + mend(output);
    const std::string subject = output.given ? output.what + " would write " + output.name : output.name + " is";
    return subject + (output.given ? ", which is " : " the same file as ") + object + "; " + mend(output);
}

}  // namespace

std::string file_name_fault(const std::string& name) {
    if (name.empty()) return "the file name is empty: give the name of a file";
    return {};
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return resolved(a) == resolved(b);
}

namespace {

// The place of the first of the two that a file names, to head a message.
std::string placed(const RunFile& a, const RunFile* b = nullptr) {
    const std::string& at = !a.place.empty() || !b ? a.place : b->place;
    return at.empty() ? "" : at + ": ";
}

}  // namespace

std::string output_clash(const std::vector<RunFile>& inputs, const std::vector<RunFile>& outputs) {
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const RunFile& out = outputs[i];
        if (out.given && is_folder(out.name))
            return placed(out) + out.what + " " + out.name + " is a folder; " + mend(out);
        for (const RunFile& in : inputs)
            if (same_file(out.name, in.name)) return placed(out, &in) + clash(out, in);
        for (std::size_t j = 0; j < i; ++j)
            if (same_file(out.name, outputs[j].name)) return placed(out, &outputs[j]) + clash(out, outputs[j]);
    }
    return {};
}

}  // namespace quelvint::files
