// SPDX-License-Identifier: MIT
// The platforms the program is built for, named once: exactly one of these is 1. Code that differs
// by platform says which one it means (#if KELVARINE_PLATFORM_LINUX), never "not Windows".
#pragma once

#if defined(_WIN32)
#define KELVARINE_PLATFORM_WIN32 1  // Win32 and GDI (natively, or cross-built with MinGW-w64)
#define KELVARINE_PLATFORM_LINUX 0
#define KELVARINE_PLATFORM_WEB 0
#elif defined(__EMSCRIPTEN__)
#define KELVARINE_PLATFORM_WIN32 0
#define KELVARINE_PLATFORM_LINUX 0
#define KELVARINE_PLATFORM_WEB 1  // a web page, built with Emscripten
#elif defined(__linux__)
#define KELVARINE_PLATFORM_WIN32 0
#define KELVARINE_PLATFORM_LINUX 1  // X11 and Wayland, chosen at start-up
#define KELVARINE_PLATFORM_WEB 0
#else
#error "Kelvarine is built for Windows, Linux and web pages: name the new platform here"
#endif
