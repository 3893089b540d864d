#include "files/descriptors.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace quelvint::files {

StandardDescriptors guard_standard_descriptors() {
    StandardDescriptors outcome = StandardDescriptors::were_open;
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // open() returns the lowest free number, which is this one: the
        // lower ones are open by now.
        const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null < 0) return StandardDescriptors::cannot_open_null;
        if (null != fd) {
            const int moved = ::dup2(null, fd);
            ::close(null);
            if (moved < 0) return StandardDescriptors::cannot_open_null;
        }
        outcome = StandardDescriptors::filled_with_null;
    }
    return outcome;
}

void ignore_broken_pipes() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace quelvint::files
