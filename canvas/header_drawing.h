// header_drawing.h: the Effect Controls header's side of the host: its
// custom-UI registration and its hand-off through the DRAWBOT suites. Both
// plug-ins compile it.
//
//   zub::HandleHeaderEvent(in_data, extra, true, [&] { return status; });
//
// draws the header of a status for an EVENT; the pieces it is made of:
//
//   zub::HeaderTarget target;
//   if (zub::IsHeaderDrawEvent(extra) && zub::OpenHeaderTarget(in_data, extra, true, target)) {
//       ... draw target.width x target.height pixels at target.scale ...
//       if (zub::HandHeaderToHost(target, pixels))
//           extra->evt_out_flags |= PF_EO_HANDLED_EVENT;
//   }
//
// The suites are acquired for one event and released when the target goes.
// Any missing suite or entry, failed call or empty answer ends the draw
// quietly; nothing is logged.
#pragma once

#include "canvas/controls_header.h"

#include "common/suites.h"

#include "hostapi/drawbot_suites.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace zub {

// A draw event of the Effect Controls window for parameter 0 or 1, with a
// context.
bool IsHeaderDrawEvent(const PF_EventExtra* extra);

// One header draw's side of the host.
struct HeaderTarget {
    std::unique_ptr<SuiteHolder> customUi, draw, supplier, surface;
    bool surfaceTwo = false;  // Surface suite 2 (with the scale query), else 1
    DRAWBOT_SupplierRef supplierRef = nullptr;
    DRAWBOT_SurfaceRef surfaceRef = nullptr;
    PF_Rect frame{};   // the control's frame in panel pixels
    float scale = 1;   // device pixels per panel pixel, 1 to 4
    int32_t width = 0;   // the frame in device pixels
    int32_t height = 0;
};

// Acquires "PF Effect Custom UI Suite" 2, "DRAWBOT Draw Suite" 1, "DRAWBOT
// Supplier Suite" 1 and "DRAWBOT Surface Suite" 2 (or 1 when allowed, at
// scale 1), gets the event's drawing reference with its supplier and
// surface, and sizes the frame. False when a suite, an entry or an answer is
// missing, a call fails, or the frame is 4 pixels or less either way.
bool OpenHeaderTarget(const PF_InData* in_data, const PF_EventExtra* extra, bool allowSurfaceOne,
                      HeaderTarget& target);

// Makes an image of the target's width x height premultiplied pixels (B, G,
// R, A bytes; an A, R, G, B copy when the supplier does not take those),
// pushes the surface's state, scales by 1/scale when the scale is not 1,
// draws the image at the frame's origin times the scale, pops the state and
// releases the image. True only when all of it succeeded.
bool HandHeaderToHost(const HeaderTarget& target, const uint32_t* pixels);

// One header EVENT: for a draw event whose target opens, the header of
// readStatus()'s status is drawn at the display scale and handed over; the
// handled flag is set when all of it succeeded. The status is read only
// when there is something to draw on.
void HandleHeaderEvent(const PF_InData* in_data, PF_EventExtra* extra, bool allowSurfaceOne,
                     const std::function<HeaderStatus()>& readStatus);

// Registers the header's custom UI: events of the Effect Controls panel
// only. The host's error, or PF_Err_INVALID_CALLBACK without register_ui.
PF_Err RegisterHeaderUi(const PF_InData* in_data);

}  // namespace zub
