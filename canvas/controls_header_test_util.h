// controls_header_test_util.h: header statuses for tests.
#pragma once

#include "canvas/controls_header.h"

namespace zub {

// The status of a main effect's rig.
inline HeaderStatus RigStatus(int chains, int anchors, int pins, int triangles)
{
    HeaderStatus s{};
    s.chains = chains;
    s.anchors = anchors;
    s.pins = pins;
    s.triangles = triangles;
    return s;
}

}  // namespace zub
