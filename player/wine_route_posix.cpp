// SPDX-License-Identifier: MIT
// The Wine route of the music player on Linux: Wine looked for on PATH as execvp looks (the
// system's default folders when PATH is unset), the 32-bit loader checked for a 32-bit player, our
// hidden start (kelvarine-start-hidden.exe) found beside the demo, the environment quieted for the
// player's start, and the prefix brought up to date on its own before the player runs.
#include "player/wine_route_posix.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace {

constexpr const char* wineProgram = "wine";
// Debian's Wine: the 32-bit loader comes with wine32 (an i386 package), the 64-bit one with wine64.
constexpr const char* wine32Loader = "/usr/lib/wine/wine";
constexpr const char* wine64Loader = "/usr/lib/wine/wine64";
// For the player's start only: Wine's diagnostics off, and no prompt to install Mono or Gecko
// into a new prefix.
constexpr const char* wineQuiet = "WINEDEBUG=-all";
constexpr const char* wineNoPrompts = "mscoree,mshtml=";
// Our Windows program that starts the player hidden: beside the demo in the build folder, in the
// package's private folder (relative to the programs' folder) when installed.
constexpr const char* startHiddenName = KELVARINE_START_HIDDEN_NAME;
constexpr const char* startHiddenFromBin = KELVARINE_START_HIDDEN_FROM_BIN;

// The system's default folders for programs, as execvp takes them when PATH is unset.
std::string defaultPath() {
    char folders[PATH_MAX] = "";
    const size_t length = confstr(_CS_PATH, folders, sizeof folders);
    return length > 0 && length <= sizeof folders ? folders : "/bin:/usr/bin";
}

// The executable file `name` in one of PATH's folders, or "" when there is none.
std::string findOnPath(const char* name) {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : defaultPath();
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        // An empty entry stands for the current directory.
        const std::string candidate =
            (end > start ? folders.substr(start, end - start) : std::string(1, '.')) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}

// Our hidden start beside the demo's program, or "" when it is not there.
std::string startHiddenPath() {
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return "";
    std::string folder(self, static_cast<size_t>(length));
    folder.erase(folder.rfind('/') + 1);
    for (const std::string& candidate :
         {folder + startHiddenFromBin + "/" + startHiddenName, folder + startHiddenName}) {
        if (access(candidate.c_str(), R_OK) == 0) return candidate;
    }
    return "";
}

}  // namespace

std::vector<std::string> environmentWith(const std::vector<std::string>& settings) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable = *entry;
        bool replaced = false;
        for (const std::string& setting : settings) {
            replaced = replaced || variable.compare(0, setting.find('=') + 1, setting, 0,
                                                    setting.find('=') + 1) == 0;
        }
        if (!replaced) environment.push_back(variable);
    }
    environment.insert(environment.end(), settings.begin(), settings.end());
    return environment;
}

bool wineCommand(const PlayerPaths& paths, WindowsProgram kind, const std::string& playerFile,
                 const char* playerArgument, PlayerCommand& command, std::string& reason) {
    const std::string wine = findOnPath(wineProgram);
    const std::string quoted = "music player \"" + paths.program + "\"";
    if (wine.empty()) {
        reason = quoted + " is a Windows program; install Wine (Debian: wine) to hear it";
        return false;
    }
    if (kind == WindowsProgram::x86 && access(wine32Loader, X_OK) != 0 &&
        access(wine64Loader, X_OK) == 0) {
        reason = wineWithout32BitsReason(paths.program);
        return false;
    }
    const std::string startHidden = startHiddenPath();
    if (startHidden.empty()) {
        reason = quoted + " is a Windows program, and " + startHiddenName +
                 ", which starts it through Wine, is missing beside the demo; reinstall kelvarine";
        return false;
    }
    const char* overrides = std::getenv("WINEDLLOVERRIDES");
    std::string noPrompts = std::string("WINEDLLOVERRIDES=") + wineNoPrompts;
    if (overrides != nullptr && overrides[0] != '\0') noPrompts += std::string(";") + overrides;
    command = PlayerCommand{wine,
                            {wineProgram, startHidden, playerFile, playerArgument},
                            environmentWith({wineQuiet, noPrompts}),
                            {wineProgram, startHidden}};
    return true;
}

namespace {

// In a child of the player's process: the run that brings Wine's prefix up to date, in a session
// of its own (out of the player's group, which the demo's end kills, and of the terminal's), its
// output thrown away (Wine's notes on a new prefix). Nothing ends it but its own end.
[[noreturn]] void prepareOnItsOwn(const char* program, char* const preparation[],
                                  char* const environment[]) {
    setsid();
    const int nothing = open("/dev/null", O_RDWR);
    for (int stream = 0; stream <= 2; ++stream) dup2(nothing, stream);
    if (nothing > 2) close(nothing);
    execve(program, preparation, environment);
    _exit(127);
}

}  // namespace

void bringThePrefixUpToDate(const char* program, char* const preparation[],
                            char* const environment[], int reportFd) {
    const pid_t preparer = fork();
    if (preparer == 0) {
        close(reportFd);
        prepareOnItsOwn(program, preparation, environment);
    }
    close(reportFd);
    while (preparer > 0 && waitpid(preparer, nullptr, 0) < 0 && errno == EINTR) {
    }
}
