/*
 * Reads the effect's own composition's work area as a loop start and duration, and tests whether
 * the Loop values still hold their defaults. The work-area reader writes its outputs only after
 * every host answer is present and valid.
 */
#include "common/work_area.h"

#include "common/global_link.h"
#include "common/numeric.h"
#include "common/presets.h"
#include "common/suites.h"

#include "hostapi/aegp_suites.h"

#include <cmath>

namespace zub {

bool LoopAtDefaults(double loopStart, double loopDuration)
{
    return std::fabs(loopStart - 0.0) <= kPresetTolerance && std::fabs(loopDuration - 2.0) <= kPresetTolerance;
}

bool WorkAreaLoop(const PF_InData* in_data, double& loopStart, double& loopDuration)
{
    const AEGP_CompH comp = GetOwnComp(in_data);
    ScopedSuite<AEGP_CompSuite25> comps(in_data, kAEGPCompSuite, kAEGPCompSuiteVersion25);
    if (!comp || !comps || !comps->AEGP_GetCompWorkAreaStart || !comps->AEGP_GetCompWorkAreaDuration)
        return false;
    A_Time start{0, 1}, duration{0, 1};
    if (comps->AEGP_GetCompWorkAreaStart(comp, &start) != 0 ||
        comps->AEGP_GetCompWorkAreaDuration(comp, &duration) != 0 || start.scale == 0 || duration.scale == 0)
        return false;
    // Example: a start of 48 with scale 24 is 2 s.
    const double startSeconds = double(start.value) / double(start.scale);
    const double durationSeconds = double(duration.value) / double(duration.scale);
    // A zero, negative or non-finite duration returns false and leaves both outputs untouched.
    if (!std::isfinite(startSeconds) || !std::isfinite(durationSeconds) || !(durationSeconds > 0.0))
        return false;
    // Clamp holds the values to the ranges the header promises, for example a 300 s work area
    // becomes 120 s.
    loopStart = Clamp(startSeconds, 0.0, 3600.0);
    loopDuration = Clamp(durationSeconds, 0.05, 120.0);
    return true;
}

}  // namespace zub
