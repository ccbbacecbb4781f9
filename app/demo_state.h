// SPDX-License-Identifier: MIT
// DemoState: the program's one record, the music player's handle beside the picture's state (the
// effect parameters, the three surfaces, the frame counters, the spark's colour). One instance
// lives for the whole run; every field is zero until start-up sets it.
#pragma once

#include "effects/picture_state.h"
#include "player/music_player.h"

struct DemoState {
    MusicPlayer musicPlayer;  // the launched player, or none
    PictureState picture;     // what the stages draw and the present shows
};
