// SPDX-License-Identifier: MIT
// A stand-in for the music player: writes what it was started with (its arguments, working
// directory, program file, open descriptors, blocked and ignored signals, the signal it gets when
// its parent ends) to the file named by
// KELVARINE_FAKE_PLAYER_REPORT, then waits to be killed. With KELVARINE_FAKE_PLAYER_GATE it first
// opens that FIFO, which blocks until the test opens the other end; with KELVARINE_FAKE_PLAYER_EXIT
// it exits at once after the report. With KELVARINE_FAKE_PLAYER_HELPER it first starts a helper
// process of its own (which only waits) and names it in the report: the helper must end with the
// player's demo too, also when the player itself has exited.
#include <dirent.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string statusField(const char* name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(name, 0) == 0)
            return line.substr(line.find_first_not_of(":\t ", line.find(':')));
    }
    return "?";
}

}  // namespace

int main(int argc, char** argv) {
    const char* report = std::getenv("KELVARINE_FAKE_PLAYER_REPORT");
    if (report == nullptr) return 3;
    if (const char* gate = std::getenv("KELVARINE_FAKE_PLAYER_GATE")) {
        std::FILE* opened = std::fopen(gate, "r");
        if (opened != nullptr) std::fclose(opened);
    }

    std::ostringstream text;
    text << "pid " << getpid() << "\n";
    text << "pgid " << getpgid(0) << "\n";
    if (std::getenv("KELVARINE_FAKE_PLAYER_HELPER") != nullptr) {
        const pid_t helper = fork();
        if (helper == 0) {
            for (;;) pause();
        }
        text << "helper " << helper << "\n";
    }
    for (int i = 0; i < argc; ++i) text << "arg " << argv[i] << "\n";
    char directory[PATH_MAX];
    text << "cwd " << (getcwd(directory, sizeof directory) ? directory : "?") << "\n";
    char exe[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
    exe[length > 0 ? length : 0] = '\0';
    text << "exe " << exe << "\n";
    char input[PATH_MAX];
    length = readlink("/proc/self/fd/0", input, sizeof input - 1);
    input[length > 0 ? length : 0] = '\0';
    text << "stdin " << input << "\n";
    if (DIR* fds = opendir("/proc/self/fd")) {
        text << "fds";
        while (dirent* entry = readdir(fds)) {
            if (entry->d_name[0] == '.') continue;
            if (std::atoi(entry->d_name) == dirfd(fds)) continue;
            text << " " << entry->d_name;
        }
        closedir(fds);
        text << "\n";
    }
    text << "sigblk " << statusField("SigBlk") << "\n";
    text << "sigign " << statusField("SigIgn") << "\n";
    for (const char* name : {"WINEDEBUG", "WINEDLLOVERRIDES", "WINEPREFIX"}) {
        if (const char* value = std::getenv(name)) text << "env " << name << "=" << value << "\n";
    }
    int deathSignal = 0;
    prctl(PR_GET_PDEATHSIG, &deathSignal);
    text << "pdeathsig " << deathSignal << "\n";

    std::string temporary = std::string(report) + ".part";
    {
        std::ofstream out(temporary);
        out << text.str();
    }
    std::rename(temporary.c_str(), report);
    if (std::getenv("KELVARINE_FAKE_PLAYER_EXIT") != nullptr) return 0;
    for (;;) pause();
}
