// SPDX-License-Identifier: MIT
// The player's paths, built the same way on every platform from the demo's current directory and
// that platform's separator and fixed strings.
#pragma once

#include <string>

struct PlayerPaths {
    std::string program;  // the player, by its absolute path below the current directory
    std::string workDir;  // its working directory: two separators stand before "music"
    std::string folder;   // the same folder as a user writes it, for messages
};

// `currentDirectory` must not be empty. `playerPath` is relative to it, `musicDirSuffix` begins and
// ends with the separator.
PlayerPaths playerPathsFrom(const std::string& currentDirectory, char separator,
                            const char* playerPath, const char* musicDirSuffix);

// "music player "PROGRAM" not started in "FOLDER": DETAIL", the one line of a failed launch.
std::string notStartedReason(const PlayerPaths& paths, const std::string& detail);

// The one line for a 32-bit Windows player under a Wine that runs only 64-bit programs, with what
// to install (Debian's packages) to hear it; `program` is the player's path.
std::string wineWithout32BitsReason(const std::string& program);
