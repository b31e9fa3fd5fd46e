#include "global/header_event.h"

#include "global/params.h"

#include "canvas/header_drawing.h"
#include "common/global_link.h"
#include "common/suites.h"

namespace zub {

namespace {

// The current time in composition time; the effect's own time when the
// host cannot convert it.
A_Time CompTimeNow(const PF_InData* in_data)
{
    A_Time now{in_data->current_time, in_data->time_scale != 0 ? in_data->time_scale : 1u};
    ScopedSuite<AEGP_PFInterfaceSuite1> pfInterface(in_data, kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1);
    A_Time converted{0, 0};
    if (pfInterface && pfInterface->AEGP_ConvertEffectToCompTime &&
        pfInterface->AEGP_ConvertEffectToCompTime(in_data->effect_ref, now.value, now.scale, &converted) == 0 &&
        converted.scale != 0)
        now = converted;
    return now;
}

}  // namespace

HeaderStatus ReadGlobalHeaderStatus(const PF_InData* in_data, PF_ParamDef* const params[], AEGP_PluginID pluginId)
{
    HeaderStatus status{};
    status.isGlobal = true;
    status.adjust = GlobalModeIsAdjust(params);
    if (!in_data)
        return status;
    const A_Time now = CompTimeNow(in_data);
    const AEGP_CompH comp = GetOwnComp(in_data);
    if (comp && pluginId != 0) {
        int all = 0;
        status.followers = CountLinkedEffects(in_data, pluginId, comp, now, &all);
        status.candidates = all;
    }
    return status;
}

PF_Err GlobalHeaderEvent(PF_InData* in_data, PF_ParamDef* params[], PF_EventExtra* extra, AEGP_PluginID pluginId)
{
    // Without Surface suite 2 there is no scale to draw at: no header.
    HandleHeaderEvent(in_data, extra, false, [&] { return ReadGlobalHeaderStatus(in_data, params, pluginId); });
    return PF_Err_NONE;
}

}  // namespace zub
