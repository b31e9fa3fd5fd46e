/*
 * Reads what the effect controls' header shows: counts from the stored rig bytes, or a damaged
 * mark when they do not decode, plus whether the layer follows a Global Controls layer, its rank
 * and its Mode. DrawHeaderEvent hands HandleHeaderEvent a reader, so the status is read only if
 * the event is drawn.
 */
#include "host/header_event.h"

#include "host/arbitrary_data.h"
#include "host/global_merge.h"
#include "host/params.h"

#include "canvas/header_drawing.h"
#include "common/presets.h"
#include "rig/rig_format.h"

#include <cmath>

namespace zub {

HeaderStatus ReadHeaderStatus(const PF_InData* in_data, PF_ParamDef* const params[])
{
    HeaderStatus status{};
    // No parameters give the all-zero status.
    if (!params)
        return status;
    const PF_ParamDef* rigData = params[kParamRigData];
    // A missing rig parameter gives no bytes, so the counts stay 0 and the status is not damaged.
    const std::vector<uint8_t> bytes = rigData ? ReadHandleBytes(in_data, rigData->u.arb_d.value)
                                               : std::vector<uint8_t>();
    if (!bytes.empty()) {
        Rig rig;
        if (DecodeRig(bytes.data(), bytes.size(), rig)) {
            status.chains = int32_t(rig.chains.size());
            for (const RigChain& chain : rig.chains)
                status.anchors += chain.pinCount == 1;
            status.pins = int32_t(rig.pins.size());
            // The triangles are stored as three indices each.
            status.triangles = int32_t(rig.triangles.size() / 3);
        } else {
            status.damaged = true;
        }
    }
    // Every row starts at its table default before ReadGlobalMirror fills what the mirror holds.
    double values[kGlobalRowCount];
    for (int row = 0; row < kGlobalRowCount; ++row)
        values[row] = kGlobalParamTable[row].defaultValue;
    int32_t rank = 0;
    status.linked = ReadGlobalMirror(params, values, rank);
    if (status.linked) {
        status.globalRank = rank;
        status.adjust = IsAdjustMode(values);
    }
    return status;
}

PF_Err DrawHeaderEvent(PF_InData* in_data, PF_ParamDef* params[], PF_EventExtra* extra)
{
    HandleHeaderEvent(in_data, extra, true, [&] { return ReadHeaderStatus(in_data, params); });
    return PF_Err_NONE;
}

}  // namespace zub
