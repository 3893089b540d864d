#include "files/links.hpp"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

namespace quelvint::files {
namespace {

// The number of a descriptor of this process that `path` names
// (/dev/fd/N, /proc/self/fd/N, /proc/<this process>/fd/N), or -1.  Opening
// such a name would make a new file description of what the descriptor
// leads to, at offset 0 (or, for a regular file, rename a new file over it
// while the descriptor goes on writing into the old one).
int descriptor_named(const std::string& path) {
    for (const std::string& prefix :
         {std::string("/dev/fd/"), std::string("/proc/self/fd/"), "/proc/" + std::to_string(::getpid()) + "/fd/"}) {
        if (!path.starts_with(prefix) || path.size() == prefix.size()) continue;
        const char* const first = path.data() + prefix.size();
        const char* const last = path.data() + path.size();
        int fd = -1;
        const auto [end, ec] = std::from_chars(first, last, fd);
        if (ec == std::errc() && end == last) return fd;
    }
    return -1;
}

// Whether the kernel would refuse to follow the link `path` (owned by
// `owner`) for this process: in a sticky folder that everyone may write
// (/tmp), only a link of the process's own user or of the folder's owner is
// followed, so that no one can plant a link there to another user's file.
// The links are followed here by hand, so the same rule is applied by hand.
bool planted_link(const std::string& path, uid_t owner) {
    struct stat dir {};
    if (::stat(folder_of(path).c_str(), &dir) != 0) return false;
    const bool shared = (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & S_IWOTH) != 0;
    return shared && owner != ::geteuid() && owner != dir.st_uid;
}

}  // namespace

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

Destination follow_links(std::string path) {
    for (int hop = 0; hop <= 40; ++hop) {
        if (const int fd = descriptor_named(path); fd >= 0) return {path, fd};
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return {path};
        if (planted_link(path, st.st_uid)) return {path, -1, EACCES};
        std::string link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n < 0) return {path, -1, errno};
        if (static_cast<std::size_t>(n) == link.size()) return {path, -1, ENAMETOOLONG};
        link.resize(static_cast<std::size_t>(n));
        // A relative link is read from the link's own folder.
        path = link.starts_with('/') ? link : folder_of(path) + "/" + link;
    }
    return {path, -1, ELOOP};
}

}  // namespace quelvint::files
