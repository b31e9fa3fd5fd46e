// pre_render.h: SMART_PRE_RENDER, the first half of every frame.
//
// For one frame of one effect instance the pre-render reads the parameters
// at the current time, takes the prepared rig from the shared cache, works
// out how the layer's pixels map into the output buffer, samples the
// layer's motion (and its root nulls') over the simulation window, has the
// chains simulated and the mesh posed, sizes the output within the host's
// limit, checks out the input rectangle the visible output needs and hands
// the host a PreRenderData record, with a frame key mixed into the host's
// cache key. SMART_RENDER and SMART_RENDER_GPU render from that record
// alone.
//
// A frame without a usable rig, or whose layer cannot be mapped, is a
// pass-through: the input is copied to the output. Every parameter checked
// out is checked in on every path, exceptions included; a failed command
// hands nothing over. Runs on render threads, several at once.
#pragma once

#include "host/layer_queries.h"
#include "host/params.h"

#include "base/types.h"
#include "deform/mesh_pose.h"

#include "hostapi/effect.h"

#include <cstdint>
#include <memory>
#include <string>

namespace zub {

struct RigRuntime;

inline constexpr uint8_t kFrameRigged = 0;
inline constexpr uint8_t kFramePassThrough = 1;

// The record the host keeps between pre-render and render.
struct PreRenderData {
    uint8_t mode = kFramePassThrough;
    std::shared_ptr<const RigRuntime> runtime;  // keeps the rig alive while the host holds the record
    MeshPose pose;                              // rigged frames only
    Affine2 toOutput;                           // layer pixels to output-buffer pixels
    IRect inputRect;                            // what the host checked out of the input
    IRect resultRect;                           // what this frame renders
    int32_t overlapBehind = 0;
    uint8_t showRig = 0;

    // The host's delete callback; a null record is ignored.
    static void Delete(void* record);
};

PF_Err SmartPreRender(PF_InData* in_data, PF_OutData* out_data, PF_PreRenderExtra* extra);

// GLOBAL_SETDOWN: empties the rig runtime cache (holders keep theirs).
PF_Err GlobalSetdown();

// The layer's own pixels in the output buffer, for a layer drawn centred or
// in composition space: 0, 0 to its (downsampled) size, or the comp's for
// composition space; empty unless both sides lie in (0, 1e6].
IRect LayerRectInOutput(const LayerContext& context, int32_t width, int32_t height, double dsx, double dsy);

// "left,top..right,bottom".
std::string FormatRect(const IRect& rect);

// What one pre-render line tells.
struct PreRenderLine {
    bool rigged = false;
    int32_t space = kSpaceLayer;
    A_long time = 0;
    A_u_long timeScale = 0;
    double dsx = 1.0, dsy = 1.0;
    A_long layerWidth = 0, layerHeight = 0;
    int32_t compWidth = 0, compHeight = 0;
    IRect request;
    IRect boundsResult, boundsMax;
    A_long refWidth = 0, refHeight = 0;
    IRect inputResult, inputMax;
    IRect outResult, outMax;
};

// Writes the line for the first 40 pre-renders of the process only.
void LogPreRender(const PreRenderLine& line);

// The parameters one pre-render checked out, indexed like the parameter
// array (null where not checked out).
struct CheckedOutParams {
    PF_ParamDef defs[kParamCount];
    PF_ParamDef* params[kParamCount] = {};
};

// Checks in every parameter that is checked out, and forgets it.
void CheckinParams(const PF_InData* in_data, CheckedOutParams& checkedOut);

}  // namespace zub
