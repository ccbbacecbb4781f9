// SPDX-License-Identifier: MIT
// Where the renderer's pictures go, written safely: a regular file (or a name not yet there)
// appears whole or not at all, through a temporary file beside it that is renamed over it; a
// symbolic link is written through, its final target getting the picture; anything else (a FIFO,
// a device, a terminal) is opened and written in place, never renamed over; "-" is standard
// output. Errors come back as errno values for the caller to report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The output's kind, picked from its name.
enum class OutputKind {
    still,      // one PNG picture (any name that is neither of the two below)
    animation,  // one animated WebP picture: a name ending in ".webp"
    sequence,   // one PNG picture a frame: a name holding one printf number field, "%d" or "%04d"
};

// The kind of `name`; a name with a '%' that is not one number field (or "%%") is an error, with
// `problem` saying what is wrong.
bool outputKindOf(const std::string& name, OutputKind& kind, std::string& problem);
// The name of frame `frame` in a sequence named `pattern` (outputKindOf said sequence).
std::string sequenceName(const std::string& pattern, int64_t frame);

// Writes `size` bytes to `path` by the rules above. Returns 0 or an errno value.
int writeOutput(const std::string& path, const void* data, size_t size);

// Removes the temporary file being written, if any: safe to call from a signal handler.
void removeTemporaryOutput();
