// Launch and stop of the music player on POSIX: posix_spawn with no shell and no path search, in
// the music folder below the current directory, with no descriptor of ours but the standard three,
// an empty signal mask and default signal dispositions; the handle is a process descriptor, so the
// stop can reach no other process even after the player has ended.
#include "player/music_player.h"

#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern char** environ;

namespace {

// glibc 2.36 declares pidfd_open without C linkage; the system calls serve directly.
int openProcessDescriptor(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0u)); }

int sendSignalThroughDescriptor(int processFd, int signalNumber) {
    return static_cast<int>(syscall(SYS_pidfd_send_signal, processFd, signalNumber, nullptr, 0u));
}

void reportNotStarted(const std::string& program, const std::string& workDir, int error) {
    std::fprintf(stderr, "kelvarine: music player \"%s\" not started in \"%s\": %s\n",
                 program.c_str(), workDir.c_str(), std::strerror(error));
}

}  // namespace

MusicPlayer launchMusicPlayer() {
    // An inherited "ignore" for SIGCHLD lets the kernel reap the player behind our back.
    struct sigaction childAction {};
    if (sigaction(SIGCHLD, nullptr, &childAction) == 0 && childAction.sa_handler == SIG_IGN) {
        signal(SIGCHLD, SIG_DFL);
    }

    char* current = getcwd(nullptr, 0);
    if (current == nullptr) {
        int error = errno;
        std::fprintf(stderr, "kelvarine: music player \"%s\" not started: current directory: %s\n",
                     playerPath, std::strerror(error));
        return MusicPlayer{};
    }
    std::string directory = current;
    std::free(current);
    if (directory.empty() || directory.back() != '/') directory += '/';
    // Two separators stand before "music"; the system reads them as one.
    const std::string playerWorkDir = directory + musicDirSuffix;
    // The program is found from the demo's own directory: the child changes directory before it
    // runs the program, so a relative path would be looked up below the music folder.
    const std::string program = directory + playerPath;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addchdir_np(&actions, playerWorkDir.c_str());
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    sigset_t noSignals, allSignals;
    sigemptyset(&noSignals);
    sigfillset(&allSignals);
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    posix_spawnattr_setsigdefault(&attributes, &allSignals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    char* arguments[] = {const_cast<char*>(playerPath), const_cast<char*>(playerArgument), nullptr};
    pid_t pid = -1;
    int error = posix_spawn(&pid, program.c_str(), &actions, &attributes, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        reportNotStarted(program, playerWorkDir, error);
        return MusicPlayer{};
    }

    int processFd = openProcessDescriptor(pid);
    if (processFd < 0) {
        // Without a descriptor the stop could not be made safely: end the player now.
        error = errno;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        reportNotStarted(program, playerWorkDir, error);
        return MusicPlayer{};
    }
    return MusicPlayer{true, processFd};
}

void stopMusicPlayer(MusicPlayer musicPlayer) {
    if (!musicPlayer.started) return;
    // Forced, unchecked, not waited for; the descriptor stays open until the process ends.
    sendSignalThroughDescriptor(musicPlayer.processFd, SIGKILL);
}
