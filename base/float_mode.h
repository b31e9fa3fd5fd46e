// float_mode.h: our code runs in the processor's default floating-point mode,
// whatever mode its caller runs in.
//
//   PF_Err EffectMain(...)
//   {
//       const zub::DefaultFloatMode mode;  // until the return
//       ...
//   }
//
// A host may call a plug-in, or run its callbacks on the host's threads,
// with flush-to-zero, denormals-are-zero, another rounding or unmasked
// exceptions left on for its own work. Our results must be the same bits in
// every case, and some inputs (a stored rig, a project's values) may hold
// any bits, subnormal numbers included. So every way into our code (each
// exported function, each callback the host or the system calls, each
// thread of ours) holds a DefaultFloatMode for as long as it runs: it
// saves the caller's mode, sets the default and gives the caller's mode back
// when it ends, on every path. Code we call out to (the host's callbacks)
// runs in the default mode, as the platform's calling convention expects.
//
// The mode is per thread. The default is the x64 calling convention's:
// SSE round to nearest, denormals-are-zero and flush-to-zero off, every
// exception masked (MXCSR 0x1F80), and the x87 control word the platform
// starts its threads with (every exception masked, round to nearest).
#pragma once

#include <cstdint>

namespace zub {

// One thread's floating-point mode: the SSE control and status register and
// the x87 control word.
struct FloatMode {
    uint32_t mxcsr = 0;
    uint16_t x87 = 0;

    bool operator==(const FloatMode&) const = default;
};

inline constexpr uint32_t kDefaultMxcsr = 0x1F80;
// MXCSR's control bits (6 to 15); bits 0 to 5 are sticky exception flags.
inline constexpr uint32_t kMxcsrControlBits = 0xFFC0;
inline constexpr uint32_t kMxcsrDenormalsAreZero = 0x0040;
inline constexpr uint32_t kMxcsrFlushToZero = 0x8000;
// Masks of two exceptions a host may unmask: invalid and divide by zero.
inline constexpr uint32_t kMxcsrInvalidMask = 0x0080;
inline constexpr uint32_t kMxcsrDivideByZeroMask = 0x0200;
// Rounding: to nearest, down, up, toward zero.
inline constexpr uint32_t kMxcsrRoundDown = 0x2000;
inline constexpr uint32_t kMxcsrRoundUp = 0x4000;
inline constexpr uint32_t kMxcsrRoundTowardZero = 0x6000;

// The default mode of this platform's threads.
FloatMode DefaultFloatModeValue();
// This thread's mode, and setting it.
FloatMode ReadFloatMode();
void WriteFloatMode(const FloatMode& mode);

// The default mode from construction to destruction, then the caller's.
class DefaultFloatMode {
public:
    DefaultFloatMode() noexcept;
    ~DefaultFloatMode();
    DefaultFloatMode(const DefaultFloatMode&) = delete;
    DefaultFloatMode& operator=(const DefaultFloatMode&) = delete;

private:
    FloatMode caller_;
};

} // namespace zub
