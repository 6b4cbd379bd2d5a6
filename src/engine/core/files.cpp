/*
 * Finds out what stands at a path, and opens or reads it when it is of the wanted kind. Both
 * public checks share one helper that turns a stat result into true or a worded error. Opening
 * runs that check on the path first and then asks again of the descriptor, and reading goes
 * through opening. Failures come back as a return value with the error text filled in; on success
 * the text is left untouched.
 */
#include "engine/core/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace gs::engine {

namespace {

const char* kind_of(mode_t mode) {
    if (S_ISREG(mode)) return "a regular file";
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "something else";
}

// Two causes get fixed wording, the rest take the system's text.
std::string reason(int err) {
    if (err == ELOOP) return "a loop of symbolic links";
    if (err == ENOENT) return "no such file or directory";
    return std::strerror(err);
}

// What stands at `path`: 0 with its mode, or the errno of stat.
int stat_of(const std::string& path, mode_t& mode) {
    // stat follows links: a link to a regular file counts as one, and a link whose target is gone
    // reports ENOENT like a missing path.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errno;
    mode = st.st_mode;
    return 0;
}

bool check(const std::string& path, std::string& error, IfMissing missing, const std::string& what, bool dir) {
    mode_t mode = 0;
    int err = stat_of(path, mode);
    // Absence alone is forgiven: a loop of links or a directory that may not be searched still
    // fails under Allow.
    if (err == ENOENT && missing == IfMissing::Allow) return true;
    if (err) {
        error = path + ": " + reason(err);
        return false;
    }
    if (dir ? S_ISDIR(mode) : S_ISREG(mode)) return true;
    error = path + ": is " + kind_of(mode) + ", not a " + what;
    return false;
}

}  // namespace

bool check_regular_file(const std::string& path, std::string& error, IfMissing missing, const std::string& what) {
    return check(path, error, missing, what, false);
}

bool check_directory(const std::string& path, std::string& error, IfMissing missing, const std::string& what) {
    return check(path, error, missing, what, true);
}

int open_regular_file(const std::string& path, int flags, std::string& error, unsigned mode, const std::string& what) {
    // Asked first: opening a FIFO for writing without a reader fails with a reason that names no FIFO.
    if (!check_regular_file(path, error, (flags & O_CREAT) ? IfMissing::Allow : IfMissing::Fail, what)) return -1;
    // Without O_NONBLOCK, a FIFO put in place after the check would hold the open until its other
    // end appears. O_CLOEXEC keeps the descriptor out of programs started with exec.
    int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) {
        error = path + ": cannot be opened: " + reason(errno);
        return -1;
    }
    // What was checked may have been replaced before the open.
    struct stat st {};
    // Asked of the descriptor and not the path, so the answer is about the very file that was
    // opened.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = path + ": is " + kind_of(st.st_mode) + ", not a " + what;
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // The caller owns the descriptor and has to close it.
    return fd;
}

std::optional<std::string> read_regular_file(const std::string& path, std::string& error, size_t max_bytes,
                                             const std::string& what) {
    int fd = open_regular_file(path, O_RDONLY, error, 0, what);
    if (fd < 0) return std::nullopt;
    std::string text;
    char buf[1 << 16];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        // A signal came before any data did: nothing is lost, so the read is simply repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = path + ": cannot be read: " + std::strerror(errno);
            break;
        }
        // End of file is the one way to succeed; the breaks in this loop lead to the close and the
        // nullopt below.
        if (n == 0) {
            ::close(fd);
            return text;
        }
        // The size is tested after the append, so text may pass the limit by up to one buffer
        // before the read is given up. A file of exactly max_bytes passes, one byte more fails.
        text.append(buf, static_cast<size_t>(n));
        // A file that grows while it is read (a log being written) still ends.
        if (text.size() > max_bytes) {
            error = path + ": is larger than " + std::to_string(max_bytes) + " bytes";
            break;
        }
    }
    ::close(fd);
    return std::nullopt;
}

}  // namespace gs::engine
