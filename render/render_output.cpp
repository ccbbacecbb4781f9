// SPDX-License-Identifier: MIT
// The renderer's output files: kinds by name, and the safe write.
#include "render/render_output.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

constexpr int maximumLinkDepth = 40;  // as the system's own bound on symbolic links

// The temporary file of the write in progress, for removeTemporaryOutput; empty when none.
char temporaryPath[PATH_MAX + 32];
volatile std::sig_atomic_t temporaryInUse = 0;

bool endsWith(const std::string& text, const std::string& end) {
    if (text.size() < end.size()) return false;
    for (size_t i = 0; i < end.size(); ++i) {
        char c = text[text.size() - end.size() + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != end[i]) return false;
    }
    return true;
}

// The number field of a sequence pattern: where it starts, how long it is, its zero-padded width.
struct NumberField {
    size_t at = std::string::npos;
    size_t length = 0;
    int width = 0;
};

bool findNumberField(const std::string& name, NumberField& field, std::string& problem) {
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '%') continue;
        if (i + 1 < name.size() && name[i + 1] == '%') {
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool zero = j < name.size() && name[j] == '0';
        if (zero) ++j;
        int width = 0;
        while (j < name.size() && name[j] >= '0' && name[j] <= '9' && width < 100) {
            width = width * 10 + (name[j++] - '0');
        }
        if (j >= name.size() || name[j] != 'd' || width > 20 || (zero && width == 0)) {
            problem =
                "'" + name + "' has a '%' that is not a frame number field such as %d or %04d";
            return false;
        }
        if (field.at != std::string::npos) {
            problem = "'" + name + "' has more than one frame number field";
            return false;
        }
        field = NumberField{i, j + 1 - i, zero ? width : 0};
        i = j;
    }
    return true;
}

// The file that `path` names once every symbolic link is followed, whether or not it exists.
int finalTarget(const std::string& path, std::string& target) {
    target = path;
    for (int depth = 0; depth < maximumLinkDepth; ++depth) {
        struct stat status {};
        if (lstat(target.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return 0;
        char link[PATH_MAX];
        ssize_t length = readlink(target.c_str(), link, sizeof link - 1);
        if (length < 0) return errno;
        link[length] = '\0';
        if (link[0] == '/') {
            target = link;
        } else {
            size_t slash = target.rfind('/');
            target = (slash == std::string::npos ? "" : target.substr(0, slash + 1)) + link;
        }
    }
    return ELOOP;
}

int writeAll(int fd, const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        ssize_t written = write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return 0;
}

// In place: a FIFO, a device, standard output.
int writeInPlace(int fd, const void* data, size_t size) {
    int error = writeAll(fd, data, size);
    // A device that buffers (a full one reports it here) or a regular standard output.
    if (error == 0 && fsync(fd) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP) {
        error = errno;
    }
    return error;
}

// Whole or not at all: a temporary file beside `path`, renamed over it.
int writeReplacing(const std::string& path, const void* data, size_t size) {
    size_t slash = path.rfind('/');
    std::string temporary =
        (slash == std::string::npos ? "" : path.substr(0, slash + 1)) + ".kelvarine-render-XXXXXX";
    if (temporary.size() >= sizeof temporaryPath) return ENAMETOOLONG;
    std::memcpy(temporaryPath, temporary.c_str(), temporary.size() + 1);
    // Until the name is set, a signal finds nothing to remove.
    int fd = mkstemp(temporaryPath);
    if (fd < 0) return errno;
    temporaryInUse = 1;
    int error = writeAll(fd, data, size);
    if (error == 0 && fsync(fd) != 0 && errno != EINVAL) error = errno;
    // A new file from mkstemp is private (0600); a picture is an ordinary file.
    if (error == 0) {
        mode_t mask = umask(0);
        umask(mask);
        if (fchmod(fd, 0666 & ~mask) != 0) error = errno;
    }
    if (close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && std::rename(temporaryPath, path.c_str()) != 0) error = errno;
    if (error != 0) unlink(temporaryPath);
    temporaryInUse = 0;
    return error;
}

}  // namespace

bool outputKindOf(const std::string& name, OutputKind& kind, std::string& problem) {
    NumberField field;
    if (!findNumberField(name, field, problem)) return false;
    if (field.at != std::string::npos) {
        kind = OutputKind::sequence;
    } else if (endsWith(name, ".webp")) {
        kind = OutputKind::animation;
    } else {
        kind = OutputKind::still;
    }
    return true;
}

std::string sequenceName(const std::string& pattern, int64_t frame) {
    NumberField field;
    std::string problem;
    findNumberField(pattern, field, problem);
    std::string number = std::to_string(frame);
    if (static_cast<int>(number.size()) < field.width) {
        number.insert(0, static_cast<size_t>(field.width) - number.size(), '0');
    }
    std::string name;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (i == field.at) {
            name += number;
            i += field.length - 1;
        } else {
            name += pattern[i];
            if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == '%') ++i;
        }
    }
    return name;
}

int writeOutput(const std::string& path, const void* data, size_t size) {
    if (path == "-") return writeInPlace(STDOUT_FILENO, data, size);
    std::string target;
    if (int error = finalTarget(path, target); error != 0) return error;
    struct stat status {};
    if (stat(target.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        if (S_ISDIR(status.st_mode)) return EISDIR;
        int fd = open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return errno;
        int error = writeInPlace(fd, data, size);
        if (close(fd) != 0 && error == 0) error = errno;
        return error;
    }
    return writeReplacing(target, data, size);
}

void removeTemporaryOutput() {
    if (temporaryInUse) unlink(temporaryPath);
}
