// SPDX-License-Identifier: MIT
// A stand-in for a file system without unnamed files, loaded into the renderer with LD_PRELOAD:
// every open of an unnamed file (O_TMPFILE) is refused as such a file system refuses it
// (EOPNOTSUPP), and every other open is passed on.
#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>

namespace {

using Open = int (*)(const char*, int, ...);
using OpenAt = int (*)(int, const char*, int, ...);

bool unnamed(int flags) { return (flags & O_TMPFILE) == O_TMPFILE; }

bool takesMode(int flags) { return (flags & O_CREAT) != 0 || unnamed(flags); }

// The mode that follows the flags, read only where they say that one was given, as the system
// call reads it.
mode_t modeGiven(int flags, va_list rest) {
    return takesMode(flags) ? static_cast<mode_t>(va_arg(rest, unsigned)) : 0;
}

template <typename Function>
Function following(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = modeGiven(flags, rest);
    va_end(rest);
    if (unnamed(flags)) return errno = EOPNOTSUPP, -1;
    static const Open next = following<Open>("open");
    return next(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = modeGiven(flags, rest);
    va_end(rest);
    if (unnamed(flags)) return errno = EOPNOTSUPP, -1;
    static const Open next = following<Open>("open64");
    return next(path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...) {
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = modeGiven(flags, rest);
    va_end(rest);
    if (unnamed(flags)) return errno = EOPNOTSUPP, -1;
    static const OpenAt next = following<OpenAt>("openat");
    return next(folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...) {
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = modeGiven(flags, rest);
    va_end(rest);
    if (unnamed(flags)) return errno = EOPNOTSUPP, -1;
    static const OpenAt next = following<OpenAt>("openat64");
    return next(folder, path, flags, mode);
}

}  // extern "C"
