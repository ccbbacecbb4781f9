// SPDX-License-Identifier: MIT
// The player's paths and the wording of a failed launch.
#include "player/player_paths.h"

PlayerPaths playerPathsFrom(const std::string& currentDirectory, char separator,
                            const char* playerPath, const char* musicDirSuffix) {
    std::string directory = currentDirectory;
    if (directory.back() != separator) directory += separator;
    const std::string suffix = musicDirSuffix;
    // The suffix without its leading separator: the folder below the directory.
    return PlayerPaths{directory + playerPath, directory + suffix, directory + suffix.substr(1)};
}

std::string notStartedReason(const PlayerPaths& paths, const std::string& detail) {
    return "music player \"" + paths.program + "\" not started in \"" + paths.folder +
           "\": " + detail;
}

std::string wineWithout32BitsReason(const std::string& program) {
    return "music player \"" + program +
           "\" is a 32-bit Windows program and this Wine runs only 64-bit ones; to hear it, "
           "as root: dpkg --add-architecture i386 && apt-get update && "
           "apt-get install wine32:i386";
}
