// SPDX-License-Identifier: MIT
// How the music player runs on Linux when it is a Windows program: through Wine, which starts our
// small Windows program kelvarine-start-hidden.exe (player/start_hidden_win32.cpp), which starts
// the player as the Windows build does, hidden and without a console, in the same folder, with the
// same streams and environment plus quiet diagnostics and no first-start prompts. Before it, in
// the player's process, Wine brings its prefix up to date in a process of its own.
#pragma once

#include <string>
#include <vector>

#include "player/player_paths.h"
#include "player/windows_program.h"

// What the child runs: the program, its arguments and its environment; and, when not empty, the
// arguments of a run of the same program before it that brings Wine's prefix up to date.
struct PlayerCommand {
    std::string program;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    std::vector<std::string> preparation;
};

// The demo's environment with `settings` ("NAME=value") in place of any of the same names.
std::vector<std::string> environmentWith(const std::vector<std::string>& settings);

// The command that runs the Windows player at `paths` (of `kind`, not none) through Wine, on
// `playerFile` in its folder with `playerArgument`, its prefix brought up to date first. False,
// with the one-line reason, when it cannot run here: no Wine on PATH, a 32-bit player and a Wine
// of 64 bits only, our hidden start missing.
bool wineCommand(const PlayerPaths& paths, WindowsProgram kind, const std::string& playerFile,
                 const char* playerArgument, PlayerCommand& command, std::string& reason);

// In the player's process before the player runs: the demo is told the player is started (the
// report pipe `reportFd` closes), then `program` run with `preparation` brings the prefix up to
// date in a session of its own, its output thrown away, and is waited for. If the demo ends
// meanwhile, the player's process is killed and the preparation finishes all the same.
void bringThePrefixUpToDate(const char* program, char* const preparation[],
                            char* const environment[], int reportFd);
