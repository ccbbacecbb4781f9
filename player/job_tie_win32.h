// SPDX-License-Identifier: MIT
// The tie of a Windows process's children to its life: a job object that ends every process in it
// when its last handle is closed. Held and never closed, it goes with the process that made it.
// Shared by the demo's player launch and the small program that starts a player hidden under Wine.
#pragma once

#include <windows.h>

// A new job that kills its processes when its last handle closes; null if none could be made.
inline HANDLE makeJobThatEndsWithItsHolder() {
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (job == nullptr) return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    return job;
}
