// SPDX-License-Identifier: MIT
// Where the renderer's pictures go, written safely. A regular file (or a name not yet there) is
// written to an unnamed file in its folder (or, where the file system has none, a named temporary
// file beside it) that takes its name at the end, so that it appears whole or not at all; a file
// it replaces keeps its mode, and its owner and group where the user may keep them, and a file
// with other hard links is given the new contents in place at the end; a read-only file is
// refused without `force`, a file on a read-only file system always. A symbolic link is written
// through, its final target getting the picture, if it may be followed by the system's rule for
// links in sticky shared folders (another user's link in /tmp is not) and leads to something (a
// link to nothing is refused, as cp refuses it). Anything that is not a regular file (a pipe, a
// FIFO, a device, a terminal, whatever name reaches it) is written in place as the pictures come,
// never renamed over; so is whatever "-", /dev/stdout or /dev/fd/N names, through that very
// descriptor (its offset, its appending), a regular file too; a terminal is refused without
// `force`. Errors come back as errno values or the ones below, for the caller to report with
// outputErrorText.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

constexpr int outputReadOnly = -1;       // a read-only file, and no `force`
constexpr int outputIsTerminal = -2;     // a terminal, and no `force`
constexpr int outputTooLarge = -3;       // past what the format can hold
constexpr int outputDanglingLink = -4;   // a symbolic link to nothing
constexpr int outputProtectedLink = -5;  // another user's link in a sticky shared folder

struct TemporaryName;  // render_output.cpp's

struct Output {
    int fd = -1;
    bool inPlace = false;    // written where it is (not a regular file, or standard output)
    bool ownsFd = false;     // closed at the end (standard output is not)
    bool seekable = false;   // its first bytes may be written again at the end (rewriteOutput)
    off_t start = 0;         // where the first byte went
    std::string target;      // the file that gets the pictures (a link's final target)
    bool unnamed = false;    // written to an unnamed file in the target's folder (O_TMPFILE)
    std::string temporary;   // the named temporary file beside it, while it has one
    bool synced = false;     // its data is on the disk (syncOutput)
    bool replacing = false;  // a regular file was there: its mode and owner are kept
    bool linked = false;     // ... and it has other hard links: written in place at the end
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    TemporaryName* temporaryName = nullptr;  // the temporary's entry for removeTemporaryOutput
};

// Whether `path` ("-" for standard output) is a regular file or a name not yet there, that is,
// what openOutput would replace rather than write in place. False when it cannot be looked at.
bool replacesAFile(const std::string& path);

// Opens `path` for writing by the rules above. Returns 0 or an error.
int openOutput(const std::string& path, bool force, Output& output);
// Appends `size` bytes. Returns 0 or an errno value.
int writeOutput(Output& output, const void* data, size_t size);
// Writes `size` bytes again at `offset` from the output's start (seekable outputs only).
int rewriteOutput(Output& output, off_t offset, const void* data, size_t size);
// Puts a file's data on the disk (a temporary, before finishOutput), where the slow part of
// finishing a file can be done on another thread. Returns 0 or an errno value.
int syncOutput(Output& output);
// Makes the output whole: its data on the disk, the temporary renamed over the target (or copied
// into it), the descriptor closed. Returns 0 or an errno value; on an error nothing is left.
int finishOutput(Output& output);
// Gives up: the descriptor closed and the temporary file removed (a file in place stays as it is).
void abandonOutput(Output& output);

// Writes `size` bytes to `path` as one whole output: open, write, finish.
int writeWholeOutput(const std::string& path, bool force, const void* data, size_t size);

// The words for an error of the functions above.
std::string outputErrorText(int error);

// An unnamed temporary file, for what must be written whole before it is sent on (an animation
// into a pipe: its size comes first): in $TMPDIR, or /tmp, and never seen by name, so that it is
// gone however the program ends. `folder` is set to where it is. Returns 0 or an errno value.
int openSpool(int& spool, std::string& folder);
// Sends the spool's contents, from its start, on to the output. Returns 0 or an errno value.
int sendSpool(int spool, Output& output);

// Removes the temporary files being written, on every thread, if any, and makes no more: for a
// signal handler that then ends the program. The functions above may be called on several
// threads at once, for different outputs.
void removeTemporaryOutput();
