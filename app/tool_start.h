// SPDX-License-Identifier: MIT
// The start-up of a program that runs the demo's frames on the demo's own options (the live
// benchmark, the tests' present probe): the options read, then the picture started on the target
// they name. The demo itself (app/main.cpp) reads more of them: the settings, the music.
#pragma once

#include <string>
#include <vector>

#include "effects/picture_state.h"

// The options (`arguments`, without the program's name) read as the demo reads them, then
// startPicture on their target. False when the program is to end at once with `exitCode`: after
// help or a mistake (their words on standard error), or when the picture could not start (the
// reason on standard error, after `programName`).
bool startPictureFromOptions(PictureState& state, const std::vector<std::string>& arguments,
                             const char* programName, int& exitCode);
