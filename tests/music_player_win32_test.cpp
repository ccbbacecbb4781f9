// SPDX-License-Identifier: MIT
// The music player's launch and stop on Windows, with a fake player that reports how it was
// started: the command line, the working directory with its two separators, hidden, no console,
// and the forced end with 0xFFFFFFFF.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "player/music_player.h"

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The fake player's whole report, once it can be read (its last line says whether it has a
// console); empty after 10 s. Under Wine the renamed file can be seen a moment before it opens.
std::string waitForReport(const fs::path& path) {
    for (int i = 0; i < 1000; ++i) {
        const std::string text = fs::exists(path) ? readFile(path) : std::string();
        if (text.find("\nconsole ") != std::string::npos) return text;
        Sleep(10);
    }
    return std::string();
}

struct PlayerFixture : testing::Test {
    fs::path demoDir, report, previousDir;

    void SetUp() override {
        // One folder a test process: ctest runs the tests side by side.
        demoDir = fs::temp_directory_path() /
                  ("kelvarine player " + std::to_string(GetCurrentProcessId()) + " " +
                   std::to_string(GetTickCount()));
        fs::create_directories(demoDir / "music");
        report = demoDir / "report";
        _putenv_s("KELVARINE_FAKE_PLAYER_REPORT", report.string().c_str());
        _putenv_s("KELVARINE_FAKE_PLAYER_EXIT", "");
        previousDir = fs::current_path();
        fs::current_path(demoDir);
        fs::copy_file(FAKE_PLAYER_PATH, demoDir / "music" / "a2t_play32.exe");
    }
    void TearDown() override {
        fs::current_path(previousDir);
        std::error_code ignored;
        fs::remove_all(demoDir, ignored);
    }
};

}  // namespace

TEST_F(PlayerFixture, StartsThePlayerHiddenWithoutAConsoleInTheMusicFolderAndEndsIt) {
    std::string reason;
    MusicPlayer player = launchMusicPlayer(reason);
    ASSERT_TRUE(player.started) << reason;
    EXPECT_EQ(reason, "");
    const std::string text = waitForReport(report);
    ASSERT_NE(text, "");
    EXPECT_NE(text.find("cmdline \"music\\a2t_play32.exe\" sp2.a2t\n"), std::string::npos) << text;
    EXPECT_NE(text.find("cwd " + (demoDir / "music").string() + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("show set " + std::to_string(SW_HIDE) + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("console no\n"), std::string::npos) << text;

    auto process = reinterpret_cast<HANDLE>(player.handle);
    EXPECT_EQ(WaitForSingleObject(process, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    stopMusicPlayer(player);
    ASSERT_EQ(WaitForSingleObject(process, 5000), static_cast<DWORD>(WAIT_OBJECT_0));
    DWORD status = 0;
    GetExitCodeProcess(process, &status);
    EXPECT_EQ(status, 0xFFFFFFFFu);
    CloseHandle(process);
}

TEST_F(PlayerFixture, StoppingAPlayerThatEndedByItselfHasNoEffect) {
    _putenv_s("KELVARINE_FAKE_PLAYER_EXIT", "1");
    std::string reason;
    MusicPlayer player = launchMusicPlayer(reason);
    ASSERT_TRUE(player.started) << reason;
    auto process = reinterpret_cast<HANDLE>(player.handle);
    ASSERT_EQ(WaitForSingleObject(process, 5000), static_cast<DWORD>(WAIT_OBJECT_0));
    stopMusicPlayer(player);
    DWORD status = 1;
    GetExitCodeProcess(process, &status);
    EXPECT_EQ(status, 0u);
    CloseHandle(process);
}

TEST_F(PlayerFixture, AFolderWherePlayerShouldBeIsSaidSoAndNothingIsOpened) {
    fs::remove(demoDir / "music" / "a2t_play32.exe");
    fs::create_directories(demoDir / "music" / "a2t_play32.exe");
    std::string reason;
    MusicPlayer player = launchMusicPlayer(reason);
    EXPECT_FALSE(player.started);
    EXPECT_NE(reason.find("music\\a2t_play32.exe\" not started in \""), std::string::npos)
        << reason;
    EXPECT_NE(reason.find("\\music\\\": it is a folder, not a program"), std::string::npos)
        << reason;
    EXPECT_FALSE(fs::exists(report));
}

TEST(PlayerStop, WithoutAPlayerTouchesNoProcess) {
    // A handle to a live process in a record that says no player was started.
    HANDLE self = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, GetCurrentProcessId());
    ASSERT_NE(self, nullptr);
    stopMusicPlayer(MusicPlayer{false, reinterpret_cast<uintptr_t>(self)});
    EXPECT_EQ(WaitForSingleObject(self, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    CloseHandle(self);
}
