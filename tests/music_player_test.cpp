// SPDX-License-Identifier: MIT
// The music player's launch and stop, with a fake player that reports how it was started.
#include "player/music_player.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A directory name that a shell would read as several words, quotes and commands.
const char* const awkwardName =
    "demo dir 'single' \"double\" $(touch pwned) `touch pwned`; & | * ~";

std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::map<std::string, std::vector<std::string>> parseReport(const std::string& text) {
    std::map<std::string, std::vector<std::string>> fields;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        size_t space = line.find(' ');
        std::string key = line.substr(0, space),
                    value = space == std::string::npos ? "" : line.substr(space + 1);
        fields[key].push_back(value);
    }
    return fields;
}

bool waitForFile(const fs::path& path) {
    for (int i = 0; i < 2000; ++i) {
        if (fs::exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Sets a signal's disposition through the raw system call, which also reaches glibc's own two.
void setKernelDisposition(int number, void (*handler)(int)) {
    struct {
        void (*handler)(int);
        unsigned long flags;
        void (*restorer)();
        unsigned long mask;
    } action{handler, 0, nullptr, 0};
    syscall(SYS_rt_sigaction, number, &action, nullptr, sizeof action.mask);
}

// The process id that the fake player wrote in its report, once it has written one; 0 if never.
pid_t reportedPlayerPid(const fs::path& report) {
    if (!waitForFile(report)) return 0;
    const auto fields = parseReport(readFile(report));
    const auto found = fields.find("pid");
    return found == fields.end() ? 0 : static_cast<pid_t>(std::stoi(found->second.at(0)));
}

// Waits up to 10 s until the process is gone: reaped, or with `zombieWillDo` a zombie (of a
// process not ours, which its new parent reaps); true if it is.
bool waitForProcessToGo(pid_t pid, bool zombieWillDo = false) {
    for (int i = 0; i < 2000; ++i) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) return true;
        if (zombieWillDo && line.find(") Z ") != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

bool haveNoChildren() {
    errno = 0;
    return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

// A scratch tree: `root` holds the awkwardly named demo directory the test runs from.
struct PlayerFixture : testing::Test {
    fs::path root;
    fs::path demoDir;
    fs::path report;
    fs::path previousDir;
    std::string stderrText;

    void SetUp() override {
        char pattern[] = "/tmp/kelvarine-player-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        demoDir = root / awkwardName;
        fs::create_directories(demoDir);
        report = root / "report";
        setenv("KELVARINE_FAKE_PLAYER_REPORT", report.c_str(), 1);
        unsetenv("KELVARINE_FAKE_PLAYER_GATE");
        unsetenv("KELVARINE_FAKE_PLAYER_EXIT");
        unsetenv("KELVARINE_FAKE_PLAYER_HELPER");
        previousDir = fs::current_path();
        fs::current_path(demoDir);
        ASSERT_TRUE(haveNoChildren());
    }
    void TearDown() override {
        fs::current_path(previousDir);
        fs::remove_all(root);
    }

    void installPlayer(const fs::path& where) {
        fs::create_directories(where.parent_path());
        fs::copy_file(FAKE_PLAYER_PATH, where, fs::copy_options::overwrite_existing);
        fs::permissions(where, fs::perms::owner_all);
    }

    // Runs the launch with standard error caught in stderrText.
    MusicPlayer launch() {
        fs::path caught = root / "stderr";
        int saved = dup(2);
        int file = open(caught.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        dup2(file, 2);
        close(file);
        std::string reason;
        MusicPlayer player = launchMusicPlayer(reason);
        if (!reason.empty()) std::fprintf(stderr, "kelvarine: %s\n", reason.c_str());
        std::fflush(stderr);
        dup2(saved, 2);
        close(saved);
        stderrText = readFile(caught);
        return player;
    }

    // Stops the player and reaps it; returns its wait status.
    int stopAndReap(MusicPlayer player, pid_t pid) {
        stopMusicPlayer(player);
        int status = 0;
        EXPECT_EQ(waitpid(pid, &status, 0), pid);
        close(static_cast<int>(player.handle));
        return status;
    }
};

}  // namespace

TEST_F(PlayerFixture, StartsThePlayerInTheMusicFolderWithOnlyItsArgumentAndNothingInherited) {
    installPlayer(demoDir / "music" / "a2t_play32.exe");
    installPlayer(demoDir / "music" / "music" /
                  "a2t_play32.exe");  // a decoy below the music folder
    // What the demo holds when it launches: a descriptor without close-on-exec, SIGINT and SIGTERM
    // held back, an inherited "ignore" for SIGPIPE and SIGCHLD, and for the two real-time signals
    // that GNU make leaves ignored (glibc's own sigaction cannot set them).
    int leaked = open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 3);
    sigset_t held, previousMask;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGTERM);
    sigprocmask(SIG_BLOCK, &held, &previousMask);
    signal(SIGPIPE, SIG_IGN);
    signal(SIGCHLD, SIG_IGN);
    setKernelDisposition(32, SIG_IGN);
    setKernelDisposition(33, SIG_IGN);

    MusicPlayer player = launch();

    setKernelDisposition(32, SIG_DFL);
    setKernelDisposition(33, SIG_DFL);
    sigprocmask(SIG_SETMASK, &previousMask, nullptr);
    signal(SIGPIPE, SIG_DFL);
    close(leaked);
    ASSERT_TRUE(player.started) << stderrText;
    EXPECT_EQ(stderrText, "");
    struct sigaction childAction {};
    sigaction(SIGCHLD, nullptr, &childAction);
    EXPECT_NE(childAction.sa_handler, SIG_IGN) << "an ignored SIGCHLD would reap the player unseen";

    ASSERT_TRUE(waitForFile(report));
    auto fields = parseReport(readFile(report));
    EXPECT_EQ(fields["arg"], (std::vector<std::string>{"music/a2t_play32.exe", "sp2.a2t"}));
    EXPECT_EQ(fields["cwd"], std::vector<std::string>{(demoDir / "music").string()});
    EXPECT_EQ(fields["exe"],
              std::vector<std::string>{(demoDir / "music" / "a2t_play32.exe").string()});
    EXPECT_EQ(fields["fds"], std::vector<std::string>{"0 1 2"});
    EXPECT_EQ(fields["stdin"], std::vector<std::string>{"/dev/null"})
        << "a player reading the terminal from its own process group would be stopped";
    EXPECT_EQ(fields["sigblk"], std::vector<std::string>{"0000000000000000"});
    EXPECT_EQ(fields["pdeathsig"], std::vector<std::string>{std::to_string(SIGKILL)})
        << "the player must end with the demo";
    EXPECT_EQ(fields["sigign"], std::vector<std::string>{"0000000000000000"});
    EXPECT_FALSE(fs::exists(demoDir / "pwned"));
    EXPECT_FALSE(fs::exists(demoDir / "music" / "pwned"));

    pid_t pid = reportedPlayerPid(report);
    EXPECT_EQ(fields["pgid"], std::vector<std::string>{std::to_string(pid)})
        << "the player leads a process group of its own";
    int status = stopAndReap(player, pid);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
}

TEST_F(PlayerFixture, TheStopEndsWhatThePlayerStartedEvenAfterThePlayerHasExited) {
    installPlayer(demoDir / "music" / "a2t_play32.exe");
    setenv("KELVARINE_FAKE_PLAYER_HELPER", "1", 1);
    setenv("KELVARINE_FAKE_PLAYER_EXIT", "1", 1);
    MusicPlayer player = launch();
    unsetenv("KELVARINE_FAKE_PLAYER_HELPER");
    ASSERT_TRUE(player.started) << stderrText;
    const pid_t pid = reportedPlayerPid(report);
    ASSERT_GT(pid, 0);
    const pid_t helper =
        static_cast<pid_t>(std::stoi(parseReport(readFile(report))["helper"].at(0)));
    // The player exits and is reaped behind our back; its helper runs on.
    ASSERT_TRUE(waitForProcessToGo(pid)) << "the player did not exit";
    ASSERT_EQ(kill(helper, 0), 0) << "the helper runs on after the player has exited";
    // The helper is no child of ours: it goes to init (or a subreaper) when it is ended.
    stopMusicPlayer(player);
    EXPECT_TRUE(waitForProcessToGo(helper, true)) << "the player's helper outlived the stop";
    EXPECT_TRUE(haveNoChildren());
    close(static_cast<int>(player.handle));
}

// The smallest file that the demo takes for a 64-bit Windows program.
void writeWindowsProgram(const fs::path& where) {
    fs::create_directories(where.parent_path());
    std::string bytes(0x90, '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    bytes[0x3C] = static_cast<char>(0x80);
    bytes.replace(0x80, 6, std::string("PE\0\0\x64\x86", 6));
    std::ofstream(where, std::ios::binary) << bytes;
    fs::permissions(where, fs::perms::owner_all);
}

TEST_F(PlayerFixture, AWindowsPlayerRunsThroughTheWineOnPathQuietlyAndWithoutPrompts) {
    writeWindowsProgram(demoDir / "music" / "a2t_play32.exe");
    // A stand-in for Wine, on a PATH of its own: it runs the fake player with Wine's arguments;
    // the run with our hidden start alone, which brings the prefix up to date, notes where it ran
    // (its arguments, its session, its output) and ends.
    const fs::path tools = root / "tools";
    const fs::path preparation = root / "preparation";
    fs::create_directories(tools);
    std::ofstream(tools / "wine")
        << "#!/bin/sh\nif [ $# -eq 1 ]; then\n"
        << "  out=$(/bin/readlink /proc/$$/fd/1); read -r stat </proc/$$/stat\n"
        << "  printf 'arg %s\\npid %s\\nstat %s\\nout %s\\n' \"$1\" $$ \"$stat\" \"$out\" >'"
        << preparation.string() << ".part'\n"
        << "  /bin/mv '" << preparation.string() << ".part' '" << preparation.string() << "'\n"
        << "  exit 0\nfi\nexec '" << FAKE_PLAYER_PATH << "' \"$@\"\n";
    fs::permissions(tools / "wine", fs::perms::owner_all);
    const std::string savedPath = std::getenv("PATH");
    setenv("PATH", ("/nowhere:" + tools.string()).c_str(), 1);
    setenv("WINEDLLOVERRIDES", "d3d9=n", 1);
    setenv("WINEPREFIX", (root / "prefix").c_str(), 1);
    MusicPlayer player = launch();
    setenv("PATH", savedPath.c_str(), 1);
    unsetenv("WINEDLLOVERRIDES");
    unsetenv("WINEPREFIX");
    ASSERT_TRUE(player.started) << stderrText;
    const pid_t pid = reportedPlayerPid(report);
    auto fields = parseReport(readFile(report));
    EXPECT_EQ(fields["arg"], (std::vector<std::string>{FAKE_PLAYER_PATH, START_HIDDEN_PATH,
                                                       "a2t_play32.exe", "sp2.a2t"}));
    // The prefix was brought up to date first, in a session of its own, its output thrown away.
    ASSERT_TRUE(fs::exists(preparation));
    auto prepared = parseReport(readFile(preparation));
    EXPECT_EQ(prepared["arg"], std::vector<std::string>{START_HIDDEN_PATH});
    std::istringstream stat(prepared["stat"].at(0).substr(prepared["stat"].at(0).rfind(')') + 2));
    std::string state, parent, group, session;
    stat >> state >> parent >> group >> session;
    EXPECT_EQ(session, prepared["pid"].at(0));
    EXPECT_EQ(prepared["out"], std::vector<std::string>{"/dev/null"});
    EXPECT_EQ(fields["cwd"], std::vector<std::string>{(demoDir / "music").string()});
    EXPECT_EQ(fields["env"],
              (std::vector<std::string>{"WINEDEBUG=-all", "WINEDLLOVERRIDES=mscoree,mshtml=;d3d9=n",
                                        "WINEPREFIX=" + (root / "prefix").string()}));
    EXPECT_EQ(fields["pdeathsig"], std::vector<std::string>{std::to_string(SIGKILL)});
    int status = stopAndReap(player, pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

TEST_F(PlayerFixture, AWindowsPlayerWithoutWineOnPathIsSaidSoInOneLine) {
    writeWindowsProgram(demoDir / "music" / "a2t_play32.exe");
    const std::string savedPath = std::getenv("PATH");
    setenv("PATH", (root / "empty").c_str(), 1);
    MusicPlayer player = launch();
    setenv("PATH", savedPath.c_str(), 1);
    EXPECT_FALSE(player.started);
    EXPECT_EQ(stderrText, "kelvarine: music player \"" +
                              (demoDir / "music" / "a2t_play32.exe").string() +
                              "\" is a Windows program; install Wine (Debian: wine) to hear it\n");
    EXPECT_TRUE(haveNoChildren());
}

TEST_F(PlayerFixture, TheLaunchDoesNotWaitForThePlayer) {
    installPlayer(demoDir / "music" / "a2t_play32.exe");
    fs::path gate = root / "gate";
    ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
    setenv("KELVARINE_FAKE_PLAYER_GATE", gate.c_str(), 1);

    MusicPlayer player = launch();  // the player is stuck at the gate until we open it
    ASSERT_TRUE(player.started) << stderrText;
    EXPECT_FALSE(fs::exists(report));

    int gateFd = open(gate.c_str(), O_WRONLY);
    close(gateFd);
    pid_t pid = reportedPlayerPid(report);
    ASSERT_GT(pid, 0);
    int status = stopAndReap(player, pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

TEST_F(PlayerFixture, APlayerThatEndsByItselfIsReapedAndTheStopThenHasNoEffect) {
    installPlayer(demoDir / "music" / "a2t_play32.exe");
    setenv("KELVARINE_FAKE_PLAYER_EXIT", "1", 1);
    MusicPlayer player = launch();
    ASSERT_TRUE(player.started) << stderrText;
    pid_t pid = reportedPlayerPid(report);
    ASSERT_GT(pid, 0);
    // Reaped behind the demo's back, through its descriptor: no zombie stays.
    EXPECT_TRUE(waitForProcessToGo(pid)) << "the player that ended is still a zombie";
    // The descriptor still names the ended player, so the stop reaches nothing else; it also
    // ends the player's group and its watcher.
    stopMusicPlayer(player);
    EXPECT_TRUE(haveNoChildren());
    close(static_cast<int>(player.handle));
}

TEST_F(PlayerFixture, StoppingWithoutAPlayerTouchesNoProcess) {
    // A live child and its descriptor in a handle that says no player was started.
    pid_t child = fork();
    if (child == 0) {
        pause();
        _exit(0);
    }
    ASSERT_GT(child, 0);
    int processFd = static_cast<int>(syscall(SYS_pidfd_open, child, 0u));
    ASSERT_GE(processFd, 0);
    stopMusicPlayer(MusicPlayer{false, static_cast<uintptr_t>(processFd)});
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, WNOHANG), 0) << "the stop ended a process it was not given";
    kill(child, SIGKILL);
    EXPECT_EQ(waitpid(child, &status, 0), child);
    close(processFd);
}

TEST_F(PlayerFixture, APlayerThatCannotStartLeavesNoHandleOneLineAndNoChild) {
    const fs::path program = fs::path("music") / "a2t_play32.exe";
    struct FailureCase {
        const char* name;
        std::function<void(const fs::path&)> prepare;
        const char* reason;
    } const cases[] = {
        {"missing", [](const fs::path& dir) { fs::create_directories(dir / "music"); },
         "No such file or directory"},
        {"not executable",
         [&](const fs::path& dir) {
             installPlayer(dir / program);
             fs::permissions(dir / program, fs::perms::owner_read | fs::perms::owner_write);
         },
         "Permission denied"},
        {"a directory", [&](const fs::path& dir) { fs::create_directories(dir / program); },
         "it is a folder, not a program"},
        // Reading a FIFO's first bytes would wait for a writer, before the window opens.
        {"a FIFO",
         [&](const fs::path& dir) {
             fs::create_directories(dir / "music");
             ASSERT_EQ(mkfifo((dir / program).c_str(), 0700), 0);
         },
         "it is a FIFO, not a program"},
        {"a script written on Windows, its first line ending in a carriage return",
         [&](const fs::path& dir) {
             fs::create_directories(dir / "music");
             std::ofstream(dir / program) << "#!/bin/sh\r\ntouch ran\r\n";
             fs::permissions(dir / program, fs::perms::owner_all);
         },
         "No such file or directory (the program is there: its first line ends in a carriage "
         "return)"},
        {"not a program",
         [&](const fs::path& dir) {
             fs::create_directories(dir / "music");
             std::ofstream(dir / program) << "touch ran-by-a-shell\n";
             fs::permissions(dir / program, fs::perms::owner_all);
         },
         "Exec format error"},
        {"no music folder", [](const fs::path&) {}, "No such file or directory"},
        {"a script whose interpreter is missing",
         [&](const fs::path& dir) {
             fs::create_directories(dir / "music");
             std::ofstream(dir / program) << "#!/no/such/interpreter -x\ntouch ran\n";
             fs::permissions(dir / program, fs::perms::owner_all);
         },
         "its interpreter \"/no/such/interpreter\" is missing"},
    };
    for (const FailureCase& test : cases) {
        SCOPED_TRACE(test.name);
        fs::remove_all(demoDir);
        fs::create_directories(demoDir);
        fs::current_path(demoDir);
        test.prepare(demoDir);

        MusicPlayer player = launch();

        EXPECT_FALSE(player.started);
        EXPECT_EQ(std::count(stderrText.begin(), stderrText.end(), '\n'), 1) << stderrText;
        EXPECT_EQ(stderrText.find('\r'), std::string::npos) << stderrText;
        EXPECT_NE(stderrText.find((demoDir / program).string()), std::string::npos) << stderrText;
        EXPECT_NE(stderrText.find(test.reason), std::string::npos) << stderrText;
        EXPECT_TRUE(haveNoChildren());
        EXPECT_FALSE(fs::exists(demoDir / "music" / "ran-by-a-shell"));
        EXPECT_FALSE(fs::exists(demoDir / "ran-by-a-shell"));
        stopMusicPlayer(player);  // with no player: nothing
    }
}

TEST_F(PlayerFixture, AGoneCurrentDirectoryLeavesNoPlayer) {
    fs::path gone = root / "gone";
    fs::create_directories(gone);
    fs::current_path(gone);
    fs::remove(gone);
    MusicPlayer player = launch();
    fs::current_path(root);
    EXPECT_FALSE(player.started);
    EXPECT_NE(stderrText.find("current directory"), std::string::npos) << stderrText;
    EXPECT_EQ(std::count(stderrText.begin(), stderrText.end(), '\n'), 1);
    EXPECT_TRUE(haveNoChildren());
}

TEST_F(PlayerFixture, FromTheRootThePlayerIsLookedForInTheRootsMusicFolder) {
    // Run from "/" the player is looked for at "/music/a2t_play32.exe"; no such file exists on a
    // test machine, which the report shows, naming the folder with one separator before "music".
    fs::current_path("/");
    MusicPlayer player = launch();
    fs::current_path(root);
    if (player.started) GTEST_SKIP() << "this machine has a player at /music";
    EXPECT_NE(stderrText.find("\"/music/a2t_play32.exe\" not started in \"/music/\""),
              std::string::npos)
        << stderrText;
}
