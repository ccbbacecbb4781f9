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
#include "app/printable_text.h"
#include "gfx/surfaces.h"
#include "platform/platform.h"
#include "player/music_player.h"

DemoState demo;

namespace {

// How a text of the demo's went.
enum class Written { yes, failed, nobodyReads };

// The one way the demo writes text: to standard output, or standard error for `error`, as the user
// reads them, flushed; nowhere when nobody would read it (Windows, started from Explorer).
Written writeText(bool error, const std::string& text) {
    std::FILE* stream = textStream(error);
    if (stream == nullptr) return Written::nobodyReads;
    errno = 0;
    return std::fputs(text.c_str(), stream) >= 0 && std::fflush(stream) == 0 ? Written::yes
                                                                             : Written::failed;
}

// One line of the demo's own on standard error, its control characters escaped.
void sayToUser(const std::string& line) {
    writeText(true, "kelvarine: " + printableText(line) + "\n");
}

// Help, the version or a mistake: the words, and the exit code (1 when they cannot be written).
// Where nobody would read them (Windows, started from Explorer), they are shown in a message.
int endWith(const DemoArguments& arguments) {
    switch (writeText(arguments.exitCode != 0, arguments.output)) {
        case Written::yes:
            return arguments.exitCode;
        case Written::nobodyReads:
            showMessage(windowTitle, arguments.message.c_str(), 0,
                        arguments.exitCode != 0 ? MessageKind::error : MessageKind::information);
            return arguments.exitCode;
        case Written::failed:
            break;
    }
    sayToUser(std::string("cannot write to standard output: ") +
              std::strerror(errno != 0 ? errno : EIO));
    return 1;
}

// A hack's mode closed by a signal ends by that signal, after the shutdown, as a screen saver
// expects of its hacks (and a shell sees); otherwise the demo exits with 0.
int endAfterShutdown(const DemoArguments& arguments) {
    const int signalNumber = closeSignal();
    if (targetTraits(arguments.target.kind).endsBySignal && signalNumber != 0) {
        std::signal(signalNumber, SIG_DFL);
        std::raise(signalNumber);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    unblockEndingSignals();
    const DemoArguments arguments =
        parseDemoArguments(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc),
                           argc > 0 ? argv[0] : "", std::getenv("XSCREENSAVER_WINDOW"));
    if (arguments.action == DemoAction::end) return endWith(arguments);
    if (arguments.action == DemoAction::showSettings) {
        showMessage(windowTitle, "Kelvarine has no settings.", arguments.settingsOwner);
        return 0;
    }
    WindowTarget target = arguments.target;
#if KELVARINE_PLATFORM_LINUX
    target.display = arguments.display.empty() ? nullptr : arguments.display.c_str();
#endif

    std::string playerProblem;
    if (targetTraits(target.kind).playsMusic) demo.musicPlayer = launchMusicPlayer(playerProblem);
    if (!playerProblem.empty()) sayToUser(playerProblem);
    std::string problem;
    if (!startPicture(demo.picture, target, problem)) {
        stopMusicPlayer(demo.musicPlayer);
        sayToUser(problem);
        return 1;
    }

    runFrameLoop(demo.picture);

    shutDown(demo.picture, demo.musicPlayer);
    return endAfterShutdown(arguments);
}
