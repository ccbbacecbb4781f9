// SPDX-License-Identifier: MIT
// The options read, then the picture started, for the demo's tools.
#include "app/tool_start.h"

#include <cstdio>

#include "app/arguments.h"
#include "app/demo.h"

// Parses the options first and touches `state` only when their action is run; any other action,
// showSettings included, ends the start with the parser's own exit code. A picture that fails to
// start gives 1. On success `exitCode` is left unwritten.
bool startPictureFromOptions(PictureState& state, const std::vector<std::string>& arguments,
                             const char* programName, int& exitCode) {
    const DemoArguments parsed = parseDemoArguments(arguments, programName, nullptr);
    if (parsed.action != DemoAction::run) {
        std::fputs(parsed.output.c_str(), stderr);
        exitCode = parsed.exitCode;
        return false;
    }
    std::string problem;
    if (!startPicture(state, parsed.target, problem)) {
        std::fprintf(stderr, "%s: %s\n", programName, problem.c_str());
        exitCode = 1;
        return false;
    }
    return true;
}
