// SPDX-License-Identifier: MIT
// The renderer's outputs: in place or through a temporary file, and the words for their errors.
#include "render/render_output.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>

// An entry of the list of the temporary files being written, for removeTemporaryOutput: claimed
// by the thread that writes the file, marked named once the file is there. The list only grows
// (an entry for each file written at once, on whichever thread), so that a signal handler may
// walk it at any time.
struct TemporaryName {
    enum State { free, claimed, named };
    std::atomic<int> state{free};
    char path[PATH_MAX + 32];
    TemporaryName* next = nullptr;
};

namespace {

constexpr int maximumLinkDepth = 40;  // as the system's own bound on symbolic links
constexpr size_t copyBlock = 1 << 20;
constexpr int pipeBytes = 1 << 20;  // the most an unprivileged user may ask for, by default

std::atomic<TemporaryName*> temporaryNames{nullptr};
// Temporary files being made now, on any thread; and whether removeTemporaryOutput has run, after
// which none is made. Between the two, a signal handler that removes the files waits for those
// being made, and no file made on another thread meanwhile is left behind.
std::atomic<int> temporariesBeingMade{0};
std::atomic<bool> temporariesEnded{false};
constexpr int endingWaitSteps = 1000;  // of 50 microseconds each

// A free entry of the list, claimed for the caller; a new one when all are taken.
TemporaryName* claimTemporaryName() {
    for (TemporaryName* entry = temporaryNames.load(); entry != nullptr; entry = entry->next) {
        int expected = TemporaryName::free;
        if (entry->state.compare_exchange_strong(expected, TemporaryName::claimed)) return entry;
    }
    auto* entry = new (std::nothrow) TemporaryName;
    if (entry == nullptr) return nullptr;
    entry->state.store(TemporaryName::claimed);
    entry->next = temporaryNames.load();
    while (!temporaryNames.compare_exchange_weak(entry->next, entry)) {
    }
    return entry;
}

void releaseTemporaryName(Output& output) {
    if (output.temporaryName != nullptr) output.temporaryName->state.store(TemporaryName::free);
    output.temporaryName = nullptr;
}

// The process's file mode mask, read once: umask can only be read by setting it, and files are
// made on several threads at once.
mode_t fileModeMask() {
    static const mode_t mask = [] {
        const mode_t read = umask(0);
        umask(read);
        return read;
    }();
    return mask;
}

// The file that `path` names once every symbolic link is followed, whether or not it exists.
int finalTarget(const std::string& path, std::string& target) {
    target = path;
    for (int depth = 0; depth < maximumLinkDepth; ++depth) {
        struct stat status {};
        if (lstat(target.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return 0;
        char link[PATH_MAX];
        const ssize_t length = readlink(target.c_str(), link, sizeof link - 1);
        if (length < 0) return errno;
        link[length] = '\0';
        if (link[0] == '/') {
            target = link;
        } else {
            const size_t slash = target.rfind('/');
            target = (slash == std::string::npos ? "" : target.substr(0, slash + 1)) + link;
        }
    }
    return ELOOP;
}

int writeAll(int fd, const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t written = write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return 0;
}

// A descriptor written as it is: a pipe, a FIFO, a device, standard output.
int openInPlace(int fd, bool ownsFd, bool force, Output& output) {
    output.fd = fd;
    output.ownsFd = ownsFd;
    output.inPlace = true;
    if (!force && isatty(fd) != 0) {
        abandonOutput(output);
        return outputIsTerminal;
    }
    // A regular file given as a descriptor (standard output sent to a file): its start may be
    // written again, unless it only appends.
    struct stat status {};
    if (fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode)) {
        // A pipe of a picture's size, not the usual 64 KiB: a stream of large pictures then
        // costs the writer and the reader a wake-up a picture, not a dozen. The system may refuse
        // (a limit for unprivileged users), and the pipe then stays as it was.
        fcntl(fd, F_SETPIPE_SZ, pipeBytes);
    }
    const int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && flags >= 0 &&
        (flags & O_APPEND) == 0) {
        output.start = lseek(fd, 0, SEEK_CUR);
        output.seekable = output.start >= 0;
    }
    return 0;
}

// The descriptor that a name such as /dev/stdout or /dev/fd/3 stands for, or -1. Written through
// that descriptor itself, the output goes where the descriptor already points, at its offset and
// with its flags (appending, say): opened again by its name it would not.
int descriptorNamed(const std::string& path) {
    if (path == "/dev/stdin") return STDIN_FILENO;
    if (path == "/dev/stdout") return STDOUT_FILENO;
    if (path == "/dev/stderr") return STDERR_FILENO;
    for (const char* folder : {"/dev/fd/", "/proc/self/fd/", "/proc/thread-self/fd/"}) {
        const size_t length = std::strlen(folder);
        if (path.compare(0, length, folder) != 0 || path.size() == length ||
            path.size() > length + 9) {
            continue;
        }
        int descriptor = 0;
        for (size_t i = length; i < path.size(); ++i) {
            if (path[i] < '0' || path[i] > '9') return -1;
            descriptor = descriptor * 10 + (path[i] - '0');
        }
        return descriptor;
    }
    return -1;
}

bool readOnly(const std::string& path, const struct stat& status) {
    // Root may write any file: a file whose mode gives nobody write access counts as read-only.
    return (status.st_mode & 0222) == 0 || faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0;
}

// The mode and owner of the file replaced, or the usual mode of a new file.
int setModeAndOwner(const Output& output) {
    if (!output.replacing) {
        // A new file from mkstemp is private (0600); a picture is an ordinary file.
        return fchmod(output.fd, 0666 & ~fileModeMask()) == 0 ? 0 : errno;
    }
    // As cp does: the owner where the user may give it (root), else at least the group.
    bool ownerKept = fchown(output.fd, output.owner, output.group) == 0;
    if (!ownerKept)
        ownerKept = fchown(output.fd, static_cast<uid_t>(-1), output.group) == 0 &&
                    output.owner == geteuid();
    // Set-user and set-group bits only go with the owner and group they were given for.
    const mode_t mode = output.mode & (ownerKept ? 07777 : 0777);
    return fchmod(output.fd, mode) == 0 ? 0 : errno;
}

// A temporary file beside `output.target`, registered for removeTemporaryOutput.
int openTemporary(Output& output) {
    const size_t slash = output.target.rfind('/');
    output.temporary = (slash == std::string::npos ? "" : output.target.substr(0, slash + 1)) +
                       ".kelvarine-render-XXXXXX";
    if (output.temporary.size() >= sizeof TemporaryName::path) return ENAMETOOLONG;
    TemporaryName* name = claimTemporaryName();
    if (name == nullptr) return ENOMEM;
    std::memcpy(name->path, output.temporary.c_str(), output.temporary.size() + 1);
    temporariesBeingMade.fetch_add(1);
    int fd = -1, error = EINTR;
    if (!temporariesEnded.load()) {
        fd = mkostemp(name->path, O_CLOEXEC);
        error = fd < 0 ? errno : 0;
        if (fd >= 0) name->state.store(TemporaryName::named);
    }
    temporariesBeingMade.fetch_sub(1);
    if (fd < 0) {
        name->state.store(TemporaryName::free);
        return error;
    }
    output.temporaryName = name;
    output.temporary = name->path;
    output.fd = fd;
    output.ownsFd = true;
    output.seekable = true;
    error = setModeAndOwner(output);
    if (error != 0) abandonOutput(output);
    return error;
}

// Everything in `from`, from its start, written to `to`.
int copyAll(int from, int to) {
    int error = lseek(from, 0, SEEK_SET) == 0 ? 0 : errno;
    // On the heap for the copy alone: a thread-local block would be made, and filled with zeros,
    // for every thread of the program.
    std::unique_ptr<char[]> block(new (std::nothrow) char[copyBlock]);
    if (block == nullptr) return ENOMEM;
    while (error == 0) {
        const ssize_t got = read(from, block.get(), copyBlock);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return got < 0 ? errno : 0;
        error = writeAll(to, block.get(), static_cast<size_t>(got));
    }
    return error;
}

// The temporary's contents copied into the target in place, keeping its other hard links.
int copyIntoTarget(const Output& output) {
    const int to = open(output.target.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
    if (to < 0) return errno;
    int error = copyAll(output.fd, to);
    if (error == 0 && fsync(to) != 0 && errno != EINVAL) error = errno;
    if (close(to) != 0 && error == 0) error = errno;
    return error;
}

}  // namespace

bool replacesAFile(const std::string& path) {
    if (path == "-" || descriptorNamed(path) >= 0) return false;
    struct stat status {};
    if (stat(path.c_str(), &status) == 0) return S_ISREG(status.st_mode);
    return errno == ENOENT;
}

int openOutput(const std::string& path, bool force, Output& output) {
    output = Output{};
    if (path == "-") return openInPlace(STDOUT_FILENO, false, force, output);
    if (const int named = descriptorNamed(path); named >= 0) {
        const int fd = fcntl(named, F_DUPFD_CLOEXEC, 0);
        if (fd < 0) return errno == EBADF ? ENOENT : errno;
        return openInPlace(fd, true, force, output);
    }
    // What the name reaches, every link followed by the system itself: a descriptor's name such
    // as /dev/stdout has no path behind it that could be replaced.
    struct stat status {};
    if (stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        if (S_ISDIR(status.st_mode)) return EISDIR;
        const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return errno;
        return openInPlace(fd, true, force, output);
    }
    if (int error = finalTarget(path, output.target); error != 0) return error;
    if (stat(output.target.c_str(), &status) == 0) {
        if (!S_ISREG(status.st_mode)) return S_ISDIR(status.st_mode) ? EISDIR : EEXIST;
        if (!force && readOnly(output.target, status)) return outputReadOnly;
        output.replacing = true;
        output.linked = status.st_nlink > 1;
        output.mode = status.st_mode;
        output.owner = status.st_uid;
        output.group = status.st_gid;
    } else if (errno != ENOENT) {
        return errno;
    }
    return openTemporary(output);
}

int writeOutput(Output& output, const void* data, size_t size) {
    return writeAll(output.fd, data, size);
}

int rewriteOutput(Output& output, off_t offset, const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    off_t at = output.start + offset;
    while (size > 0) {
        const ssize_t written = pwrite(output.fd, bytes, size, at);
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes += written;
        at += written;
        size -= static_cast<size_t>(written);
    }
    return 0;
}

int finishOutput(Output& output) {
    int error = 0;
    if (output.inPlace) {
        // A device that buffers (a full one reports it here) or a regular standard output.
        if (fsync(output.fd) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP) {
            error = errno;
        }
        if (output.ownsFd && close(output.fd) != 0 && error == 0) error = errno;
        output.fd = -1;
        return error;
    }
    if (!output.synced && fsync(output.fd) != 0 && errno != EINVAL) error = errno;
    if (error == 0 && output.linked) {
        error = copyIntoTarget(output);
        if (error == 0) {
            abandonOutput(output);
            return 0;
        }
    }
    if (close(output.fd) != 0 && error == 0) error = errno;
    output.fd = -1;
    if (error == 0 && std::rename(output.temporary.c_str(), output.target.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) unlink(output.temporary.c_str());
    releaseTemporaryName(output);
    output.temporary.clear();
    return error;
}

int syncOutput(Output& output) {
    if (output.inPlace || output.synced) return 0;
    if (fsync(output.fd) != 0 && errno != EINVAL) return errno;
    output.synced = true;
    return 0;
}

void abandonOutput(Output& output) {
    if (output.fd >= 0 && output.ownsFd) close(output.fd);
    output.fd = -1;
    if (!output.temporary.empty()) {
        unlink(output.temporary.c_str());
        releaseTemporaryName(output);
        output.temporary.clear();
    }
}

int writeWholeOutput(const std::string& path, bool force, const void* data, size_t size) {
    Output output;
    int error = openOutput(path, force, output);
    if (error != 0) return error;
    error = writeOutput(output, data, size);
    if (error != 0) {
        abandonOutput(output);
        return error;
    }
    return finishOutput(output);
}

std::string outputErrorText(int error) {
    switch (error) {
        case outputReadOnly:
            return "the file is read-only (--force replaces it)";
        case outputIsTerminal:
            return "it is a terminal; pictures go to a file or a pipe (--force writes them there)";
        case outputTooLarge:
            return "an animated WebP holds at most 4 GiB, and these frames would take more";
        default:
            return std::strerror(error);
    }
}

int openSpool(int& spool, std::string& folder) {
    const char* tmpdir = std::getenv("TMPDIR");
    folder = tmpdir != nullptr && tmpdir[0] != '\0' ? tmpdir : "/tmp";
    spool = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (spool >= 0) return 0;
    // A file system without unnamed files: a named one, its name removed at once, the signals
    // that end the program held off until it is.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
    std::string name = folder + "/.kelvarine-render-XXXXXX";
    sigset_t ending, before;
    sigemptyset(&ending);
    for (int number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ending, number);
    sigprocmask(SIG_BLOCK, &ending, &before);
    spool = mkostemp(name.data(), O_CLOEXEC);
    const int error = spool < 0 ? errno : unlink(name.c_str()) == 0 ? 0 : errno;
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (error != 0 && spool >= 0) {
        close(spool);
        spool = -1;
    }
    return error;
}

int sendSpool(int spool, Output& output) { return copyAll(spool, output.fd); }

void removeTemporaryOutput() {
    temporariesEnded.store(true);
    // Not for ever: the signal may have come on a thread that was making one.
    for (int step = 0; step < endingWaitSteps && temporariesBeingMade.load() != 0; ++step) {
        const timespec pause{0, 50000};
        nanosleep(&pause, nullptr);
    }
    for (TemporaryName* entry = temporaryNames.load(); entry != nullptr; entry = entry->next) {
        if (entry->state.load() == TemporaryName::named) unlink(entry->path);
    }
}
