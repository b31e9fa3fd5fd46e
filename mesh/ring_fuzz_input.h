// The rings of the outline and ear-clipper fuzz targets, read from the
// input as a short program per ring, so that mutations make the shapes that
// trouble geometry code: repeated points, straight runs, points shared with
// other rings, steps too small to keep, and (for outlines) any double at
// all, NaN and infinities included.
//
// Per input: uint8 scale exponent k (the unit is 10^(k mod 35 - 4), 1e-4 to
// 1e30) and int16 x, y of an origin in units. Per ring: uint8 step count,
// then the steps, each a uint8 kind and its operands:
//   0 point: int16 x, y in units from the origin
//   1 the previous point again
//   2 the previous step repeated (a straight run)
//   3 raw doubles x, y (only with raw points allowed; else as 0)
//   4 an earlier point of this ring: uint8 index
//   5 a point of an earlier ring: uint8 ring, uint8 index
//   6 a tiny step from the previous point: int8 x, y in millionths of a unit
#pragma once

#include "mesh/outline.h"

#include "testing/fuzz/fuzz_input.h"
#include "testing/fuzz/fuzz_seeds.h"

#include <cmath>
#include <vector>

namespace zub::fuzzing {

enum RingStep : uint8_t { kPoint, kRepeat, kStraight, kRaw, kEarlier, kOtherRing, kTiny, kStepKinds };

struct RingScale {
    double unit = 1.0;
    Vec2 origin;
};

inline RingScale ReadRingScale(FuzzReader& in)
{
    RingScale s;
    s.unit = std::pow(10.0, int(in.U8() % 35) - 4);
    const int16_t x = in.I16(), y = in.I16();
    s.origin = {x * s.unit, y * s.unit};
    return s;
}

inline Ring ReadRing(FuzzReader& in, const RingScale& s, const RingSet& earlier, bool rawPoints)
{
    Ring ring;
    const int steps = in.U8();
    for (int i = 0; i < steps && in.Left() > 0; ++i) {
        const Vec2 last = ring.empty() ? s.origin : ring.back();
        uint8_t kind = in.U8() % kStepKinds;
        if (kind == kRaw && !rawPoints)
            kind = kPoint;
        switch (kind) {
        case kPoint: {
            const int16_t x = in.I16(), y = in.I16();
            ring.push_back({s.origin.x + x * s.unit, s.origin.y + y * s.unit});
            break;
        }
        case kRepeat:
            ring.push_back(last);
            break;
        case kStraight:
            ring.push_back(ring.size() >= 2 ? last + (last - ring[ring.size() - 2]) : last);
            break;
        case kRaw: {
            const double x = in.F64(), y = in.F64();
            ring.push_back({x, y});
            break;
        }
        case kEarlier: {
            const uint8_t at = in.U8();
            ring.push_back(ring.empty() ? last : ring[at % ring.size()]);
            break;
        }
        case kOtherRing: {
            const uint8_t r = in.U8(), at = in.U8();
            const Ring* other = earlier.empty() ? nullptr : &earlier[r % earlier.size()];
            ring.push_back(other && !other->empty() ? (*other)[at % other->size()] : last);
            break;
        }
        default: {
            const int8_t x = in.I8(), y = in.I8();
            ring.push_back({last.x + x * 1e-6 * s.unit, last.y + y * 1e-6 * s.unit});
            break;
        }
        }
    }
    return ring;
}

// Writes one ring's steps for a seed: count first, as ReadRing reads it.
struct RingWriter {
    FuzzWriter steps;
    int count = 0;

    RingWriter& Point(int16_t x, int16_t y)
    {
        Step(kPoint).U16(uint16_t(x)).U16(uint16_t(y));
        return *this;
    }
    RingWriter& Repeat()
    {
        Step(kRepeat);
        return *this;
    }
    RingWriter& Straight()
    {
        Step(kStraight);
        return *this;
    }
    RingWriter& Raw(double x, double y)
    {
        Step(kRaw).F64(x).F64(y);
        return *this;
    }
    RingWriter& Earlier(uint8_t at)
    {
        Step(kEarlier).U8(at);
        return *this;
    }
    RingWriter& OtherRing(uint8_t ring, uint8_t at)
    {
        Step(kOtherRing).U8(ring).U8(at);
        return *this;
    }
    RingWriter& Tiny(int8_t x, int8_t y)
    {
        Step(kTiny).U8(uint8_t(x)).U8(uint8_t(y));
        return *this;
    }

    void AppendTo(FuzzWriter& out) const { out.U8(uint8_t(count)).Bytes(steps.bytes); }

private:
    FuzzWriter& Step(RingStep kind)
    {
        ++count;
        return steps.U8(kind);
    }
};

// A square ring from its corner at (x, y), along x first.
inline RingWriter Square(int16_t x, int16_t y, int16_t side)
{
    RingWriter r;
    r.Point(x, y).Point(int16_t(x + side), y).Point(int16_t(x + side), int16_t(y + side)).Point(x, int16_t(y + side));
    return r;
}

// The scale exponent, an origin at 0 and the rings, after a target's own
// fields.
inline void WriteRings(FuzzWriter& out, int exponent, const std::vector<RingWriter>& rings)
{
    out.U8(uint8_t(exponent + 4)).U16(0).U16(0);
    for (const RingWriter& r : rings)
        r.AppendTo(out);
}

} // namespace zub::fuzzing
