// Starting the external music player beside the demo and ending it by force at shutdown. The player
// is "music/a2t_play32.exe" below the demo's current directory, run in that music folder on the
// module "sp2.a2t". We never talk to it and never wait for it.
#pragma once

#include <cstdint>

// The launched player: a process descriptor that names it and no other process, held until the
// demo's process ends. All zero (started false) means no player.
struct MusicPlayer {
    bool started;
    int32_t processFd;
};

constexpr const char* playerPath = "music/a2t_play32.exe";
constexpr const char* playerArgument = "sp2.a2t";
constexpr const char* musicDirSuffix = "/music/";

// Starts the player without waiting for it; when it cannot be started, says why in one line on
// standard error and returns no player.
MusicPlayer launchMusicPlayer();
// Ends the player by SIGKILL; does nothing without a player. Neither waits nor reports.
void stopMusicPlayer(MusicPlayer musicPlayer);
