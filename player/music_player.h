// SPDX-License-Identifier: MIT
// Starting the external music player beside the demo and ending it by force at shutdown. The player
// is "music/a2t_play32.exe" below the demo's current directory ("music\a2t_play32.exe" on
// Windows), run hidden in that music folder on the module "sp2.a2t". We never talk to it and never
// wait for it, and it is tied to the demo's life: whatever ends the demo ends the player too.
// One backend a platform: music_player_posix.cpp, music_player_win32.cpp.
#pragma once

#include <cstdint>

// The launched player: a handle that names it and no other process, held until the demo's process
// ends (a process descriptor on POSIX, a process handle on Windows). All zero means no player.
struct MusicPlayer {
    bool started;
    uintptr_t handle;
};

#ifdef _WIN32
constexpr const char* playerPath = "music\\a2t_play32.exe";
constexpr const char* musicDirSuffix = "\\music\\";
constexpr char pathSeparator = '\\';
#else
constexpr const char* playerPath = "music/a2t_play32.exe";
constexpr const char* musicDirSuffix = "/music/";
constexpr char pathSeparator = '/';
#endif
constexpr const char* playerArgument = "sp2.a2t";

// Starts the player without waiting for it; when it cannot be started, says why in one line on
// standard error and returns no player.
MusicPlayer launchMusicPlayer();
// Ends the player by force; does nothing without a player or when it has already ended. Neither
// waits nor reports.
void stopMusicPlayer(MusicPlayer musicPlayer);
