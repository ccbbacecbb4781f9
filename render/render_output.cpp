// SPDX-License-Identifier: MIT
// The renderer's outputs: in place or through a temporary file, and the words for their errors.
#include "render/render_output.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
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

// The folder that holds `path`'s last name.
std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Whether the link `path`, owned by `linkOwner`, may be followed by this user, by the system's
// own rule against links planted in shared folders (fs.protected_symlinks): in a folder that is
// sticky and that anyone may write to (/tmp), only the user's own links and the folder owner's.
// The renderer follows the last links of a name itself, and so applies the rule itself, whatever
// the system's setting.
bool mayFollowLink(const std::string& path, uid_t linkOwner) {
    if (linkOwner == geteuid()) return true;
    struct stat folder {};
    if (stat(folderOf(path).c_str(), &folder) != 0) return false;
    const mode_t shared = S_ISVTX | S_IWOTH;
    return (folder.st_mode & shared) != shared || folder.st_uid == linkOwner;
}

// The file that `path` names once every symbolic link is followed, by the rule above: 0 when it
// is there or when `path` itself is not, outputDanglingLink when a link leads to nothing,
// outputProtectedLink or an errno value when a link may not be followed.
int finalTarget(const std::string& path, std::string& target) {
    target = path;
    for (int depth = 0; depth < maximumLinkDepth; ++depth) {
        struct stat status {};
        if (lstat(target.c_str(), &status) != 0) {
            return depth > 0 && errno == ENOENT ? outputDanglingLink : 0;
        }
        if (!S_ISLNK(status.st_mode)) return 0;
        if (!mayFollowLink(target, status.st_uid)) return outputProtectedLink;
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

// Whether the file `path` may be replaced: 0, EROFS on a read-only file system (which no --force
// changes), or outputReadOnly for a file that the user may not write, without `force`.
int mayReplace(const std::string& path, const struct stat& status, bool force) {
    const bool writable = faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
    if (!writable && errno == EROFS) return EROFS;
    // Root may write any file: a file whose mode gives nobody write access counts as read-only.
    if (!force && (!writable || (status.st_mode & 0222) == 0)) return outputReadOnly;
    return 0;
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

// Whether a file system's refusal of an unnamed file means it has none (rather than a real error).
bool noUnnamedFiles(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// Whether an unnamed file can be given a name at the end: through /proc/self/fd (by any user), or
// by its descriptor alone (AT_EMPTY_PATH, which the system allows a privileged user).
bool unnamedFilesLinkable() {
    static const bool linkable = access("/proc/self/fd", X_OK) == 0 || geteuid() == 0;
    return linkable;
}

// Gives the unnamed file `fd` the name `name`, which must be free. Returns 0 or an errno value.
int linkUnnamed(int fd, const char* name) {
    char path[32];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    if (linkat(AT_FDCWD, path, AT_FDCWD, name, AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno != ENOENT || access("/proc/self/fd", X_OK) == 0) return errno;
    return linkat(fd, "", AT_FDCWD, name, AT_EMPTY_PATH) == 0 ? 0 : errno;
}

// Gives the unnamed file `fd` a free name from `pattern`, whose last six letters are replaced.
int linkUnderFreshName(int fd, char* pattern) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    constexpr int tries = 100;
    const size_t length = std::strlen(pattern);
    for (int attempt = 0; attempt < tries; ++attempt) {
        unsigned char random[6];
        if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
            return errno != 0 ? errno : EIO;
        }
        for (size_t i = 0; i < sizeof random; ++i) {
            pattern[length - sizeof random + i] = letters[random[i] % (sizeof letters - 1)];
        }
        const int error = linkUnnamed(fd, pattern);
        if (error != EEXIST) return error;
    }
    return EEXIST;
}

// A temporary name beside `output.target`, registered for removeTemporaryOutput: a new file
// (for a file system without unnamed files), or else the name the unnamed file `output.fd` takes
// on its way to the target's.
int nameTemporary(Output& output, bool linkTheUnnamedFile) {
    const size_t slash = output.target.rfind('/');
    output.temporary = (slash == std::string::npos ? "" : output.target.substr(0, slash + 1)) +
                       ".kelvarine-render-XXXXXX";
    if (output.temporary.size() >= sizeof TemporaryName::path) return ENAMETOOLONG;
    TemporaryName* name = claimTemporaryName();
    if (name == nullptr) return ENOMEM;
    std::memcpy(name->path, output.temporary.c_str(), output.temporary.size() + 1);
    temporariesBeingMade.fetch_add(1);
    int error = EINTR;
    if (!temporariesEnded.load()) {
        if (linkTheUnnamedFile) {
            error = linkUnderFreshName(output.fd, name->path);
        } else {
            output.fd = mkostemp(name->path, O_CLOEXEC);
            error = output.fd < 0 ? errno : 0;
        }
        if (error == 0) name->state.store(TemporaryName::named);
    }
    temporariesBeingMade.fetch_sub(1);
    if (error != 0) {
        name->state.store(TemporaryName::free);
        output.temporary.clear();
        return error;
    }
    output.temporaryName = name;
    output.temporary = name->path;
    return 0;
}

// The file that gets the pictures until it is whole: an unnamed file in the target's folder,
// which nothing can leave behind (not SIGKILL, not an abort), given its name at the end; on a
// file system without unnamed files a named temporary file beside the target.
int openTemporary(Output& output) {
    int error = EOPNOTSUPP;
    if (unnamedFilesLinkable()) {
        output.fd = open(folderOf(output.target).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        error = output.fd >= 0 ? 0 : errno;
        output.unnamed = output.fd >= 0;
    }
    if (!output.unnamed) {
        if (!noUnnamedFiles(error)) return error;
        error = nameTemporary(output, false);
        if (error != 0) return error;
    }
    output.ownsFd = true;
    output.seekable = true;
    error = setModeAndOwner(output);
    if (error != 0) abandonOutput(output);
    return error;
}

// The unnamed file given the target's name: at once where the name is free, else under a
// temporary name that finishOutput then renames over the target (no file can be linked over
// another). Returns 0 or an errno value; `direct` says whether the target has it already.
int nameUnnamedFile(Output& output, bool& direct) {
    direct = false;
    if (!output.replacing) {
        const int error = linkUnnamed(output.fd, output.target.c_str());
        direct = error == 0;
        if (error != EEXIST) return error;  // else made meanwhile: replaced as a file that was
    }
    return nameTemporary(output, true);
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
    const int to =
        open(output.target.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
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
    // Every link on the way followed by the rule of shared folders, as the system would; the file
    // it reaches named in `target` (to be replaced by its name), unless the last link leads to
    // nothing (not written through, as cp does not).
    const int followed = finalTarget(path, output.target);
    if (followed != 0 && followed != outputDanglingLink) return followed;
    // What the name reaches, every link followed by the system itself: a descriptor's name such
    // as /dev/stdout has no path behind it that could be replaced.
    struct stat status {};
    if (stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        if (S_ISDIR(status.st_mode)) return EISDIR;
        const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return errno;
        return openInPlace(fd, true, force, output);
    }
    if (followed != 0) return followed;
    if (stat(output.target.c_str(), &status) == 0) {
        if (!S_ISREG(status.st_mode)) return S_ISDIR(status.st_mode) ? EISDIR : EEXIST;
        if (int refused = mayReplace(output.target, status, force); refused != 0) return refused;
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
    bool direct = false;
    if (error == 0 && output.unnamed) error = nameUnnamedFile(output, direct);
    if (close(output.fd) != 0 && error == 0) {
        error = errno;
        if (direct) unlink(output.target.c_str());  // the name this very call gave it
    }
    output.fd = -1;
    if (error == 0 && !direct &&
        std::rename(output.temporary.c_str(), output.target.c_str()) != 0) {
        error = errno;
    }
    if (error != 0 && !output.temporary.empty()) unlink(output.temporary.c_str());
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
        case outputDanglingLink:
            return "it is a symbolic link to nothing, not written through";
        case outputProtectedLink:
            return "it is another user's symbolic link in a sticky folder that anyone may write "
                   "to, not followed";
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
    if (!noUnnamedFiles(errno)) return errno;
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
