// SPDX-License-Identifier: MIT
// Starting the external music player beside the demo and ending it by force at shutdown. The player
// is "music/a2t_play32.exe" below the demo's current directory ("music\a2t_play32.exe" on
// Windows), run hidden in that music folder on the module "sp2.a2t". We never talk to it and never
// wait for it, and it is tied to the demo's life: whatever ends the demo ends the player and
// everything it started. One backend a platform: music_player_posix.cpp, music_player_win32.cpp;
// what they share is in player_paths.h.
#pragma once

#include <cstdint>
#include <string>

// The launched player: a handle that names it and no other process, held until the demo's process
// ends (a process descriptor on POSIX, a process handle on Windows). All zero means no player.
struct MusicPlayer {
    bool started;
    uintptr_t handle;
};

// Starts the player without waiting for it. When it cannot be started, returns no player and puts
// the one-line reason in `reason` for the caller to print.
MusicPlayer launchMusicPlayer(std::string& reason);
// Ends the player and everything it started by force; does nothing without a player or when it has
// already ended. Never reports; on Linux it waits, half a second at most, only for what left the
// player's group to be gone.
void stopMusicPlayer(MusicPlayer musicPlayer);
