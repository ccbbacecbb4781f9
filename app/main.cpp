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

// Help, the version or a mistake: the words, and the exit code (1 when they cannot be written).
int endWith(const DemoArguments& arguments) {
    std::FILE* stream = arguments.exitCode == 0 ? stdout : stderr;
    errno = 0;
    if (std::fputs(arguments.output.c_str(), stream) >= 0 && std::fflush(stream) == 0) {
        return arguments.exitCode;
    }
    std::fprintf(stderr, "kelvarine: cannot write to standard output: %s\n",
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
        showMessage(windowTitle, "Kelvarine has no settings.");
        return 0;
    }
    WindowTarget target = arguments.target;
    target.display = arguments.display.empty() ? nullptr : arguments.display.c_str();
    setWindowTarget(target);

    std::string playerProblem;
    if (arguments.startPlayer) demo.musicPlayer = launchMusicPlayer(playerProblem);
    if (!playerProblem.empty()) {
        std::fprintf(stderr, "kelvarine: %s\n", printableText(playerProblem).c_str());
    }
    setEffectParameters(demo);
    if (!openWindow(windowTitle, demo.canvasSize, demo.canvasSize)) {
        stopMusicPlayer(demo.musicPlayer);
        std::fprintf(stderr, "kelvarine: cannot open the window: %s\n",
                     printableText(windowError()).c_str());
        return 1;
    }
    if (!createSurfaces(demo, windowNativeHandle())) {
        releaseSurfaces(demo.windowSurface, demo.tileStrip, demo.canvas);
        stopMusicPlayer(demo.musicPlayer);
        closeWindow();
        std::fprintf(stderr, "kelvarine: not enough memory for the drawing surfaces\n");
        return 1;
    }
    demo.frameCounter = 0;
    demo.gridPhase = 0;

    runFrameLoop(demo);

    releaseSurfaces(demo.windowSurface, demo.tileStrip, demo.canvas);
    stopMusicPlayer(demo.musicPlayer);
    closeWindow();
    return endAfterShutdown(arguments);
}
