// work_area.h: a seamless loop taken from the composition's work area, for
// the Loop checkbox of both plug-ins.
//
//   double start, duration;
//   if (zub::LoopAtDefaults(loopStart, loopDuration) && zub::WorkAreaLoop(in_data, start, duration))
//       ... write both ...
//
// Switching Loop on fills Loop Start and Loop Duration from the work area
// only while both still hold their defaults, so that a loop the user set
// is never replaced.
#pragma once

#include "hostapi/effect.h"

namespace zub {

// Loop Start within 1e-6 of 0 s and Loop Duration within 1e-6 of 2 s.
bool LoopAtDefaults(double loopStart, double loopDuration);

// The work area of the effect's own composition: its start held to 0 to
// 3600 s, its duration to 0.05 to 120 s. False, with nothing written, when
// the composition, "AEGP Comp Suite" 25 or an answer is missing, a time
// scale is 0, the start is not finite or the duration is not finite and
// above 0.
bool WorkAreaLoop(const PF_InData* in_data, double& loopStart, double& loopDuration);

}  // namespace zub
