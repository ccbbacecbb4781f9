// SPDX-License-Identifier: MIT
// The demo's entry point: its command line (read only for the added modes), then start-up, the
// frame loop and shutdown, in that order, over the one global DemoState.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/arguments.h"
#include "app/demo.h"
#include "app/demo_state.h"
#include "gfx/surfaces.h"
#include "platform/common/printable_text.h"
#include "platform/platform.h"
#include "player/music_player.h"

DemoState demo;

namespace {

// One line of the demo's own on standard error, where the user reads it, its control characters
// escaped; nowhere when nobody would (Windows, started from Explorer).
void sayToUser(const std::string& line) {
    if (std::FILE* stream = textStream(true)) {
        std::fprintf(stream, "kelvarine: %s\n", printableText(line).c_str());
        std::fflush(stream);
    }
}

// Help, the version or a mistake: the words, and the exit code (1 when they cannot be written).
// Where nobody would read them (Windows, started from Explorer), they are shown in a message.
int endWith(const DemoArguments& arguments) {
    std::FILE* stream = textStream(arguments.exitCode != 0);
    if (stream == nullptr) {
        showMessage(windowTitle, arguments.output.c_str());
        return arguments.exitCode;
    }
    errno = 0;
    if (std::fputs(arguments.output.c_str(), stream) >= 0 && std::fflush(stream) == 0) {
        return arguments.exitCode;
    }
    sayToUser(std::string("cannot write to standard output: ") +
              std::strerror(errno != 0 ? errno : EIO));
    return 1;
}

// A hack's mode closed by a signal ends by that signal, after the shutdown, as a screen saver
// expects of its hacks (and a shell sees); otherwise the demo exits with 0.
int endAfterShutdown(const DemoArguments& arguments) {
    const int signalNumber = closeSignal();
    if (arguments.endBySignal && signalNumber != 0) {
        std::signal(signalNumber, SIG_DFL);
        std::raise(signalNumber);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    unblockEndingSignals();
    const DemoArguments arguments = parseDemoArguments(
        std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc), argc > 0 ? argv[0] : "",
        std::getenv("XSCREENSAVER_WINDOW"), nativeArgumentForms);
    if (arguments.exitCode >= 0) return endWith(arguments);
    if (arguments.showSettings) {
        setWindowTarget(arguments.target);
        showMessage(windowTitle, "Kelvarine has no settings.");
        return 0;
    }
    WindowTarget target = arguments.target;
    target.display = arguments.display.empty() ? nullptr : arguments.display.c_str();
    setWindowTarget(target);

    std::string playerProblem;
    if (arguments.startPlayer) demo.musicPlayer = launchMusicPlayer(playerProblem);
    if (!playerProblem.empty()) sayToUser(playerProblem);
    setEffectParameters(demo.picture);
    if (!openWindow(windowTitle, demo.picture.canvasSize, demo.picture.canvasSize)) {
        stopMusicPlayer(demo.musicPlayer);
        sayToUser(std::string("cannot open the window: ") + windowError());
        return 1;
    }
    if (!createSurfaces(demo.picture, windowNativeHandle())) {
        releaseSurfaces(demo.picture.windowSurface, demo.picture.tileStrip, demo.picture.canvas);
        stopMusicPlayer(demo.musicPlayer);
        closeWindow();
        sayToUser("not enough memory for the drawing surfaces");
        return 1;
    }
    demo.picture.frameCounter = 0;
    demo.picture.gridPhase = 0;

    runFrameLoop(demo.picture);

    releaseSurfaces(demo.picture.windowSurface, demo.picture.tileStrip, demo.picture.canvas);
    stopMusicPlayer(demo.musicPlayer);
    closeWindow();
    return endAfterShutdown(arguments);
}
