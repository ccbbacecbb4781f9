// SPDX-License-Identifier: MIT
// The music player in a web page: a page can start no program, so there is none to start or stop;
// the page says so in its line.
#include "player/music_player.h"

MusicPlayer launchMusicPlayer(std::string& reason) {
    reason = "no music plays in a browser";
    return MusicPlayer{};
}

void stopMusicPlayer(MusicPlayer /*musicPlayer*/) {}
