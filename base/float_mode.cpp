#include "base/float_mode.h"

#include <xmmintrin.h>

#if !defined(__x86_64__)
#error "the floating-point mode is written for x86-64"
#endif

namespace zub {
namespace {

// Windows starts its threads with the x87 unit at double precision, Linux
// at extended; both round to nearest with every exception masked.
#if defined(_WIN32)
constexpr uint16_t kDefaultX87 = 0x027F;
#else
constexpr uint16_t kDefaultX87 = 0x037F;
#endif

} // namespace

FloatMode DefaultFloatModeValue() { return {kDefaultMxcsr, kDefaultX87}; }

// The asm statements clobber memory so that no load or store of ours moves
// across a change of mode.
FloatMode ReadFloatMode()
{
    uint16_t x87 = 0;
    asm volatile("fnstcw %0" : "=m"(x87) : : "memory");
    return {_mm_getcsr(), x87};
}

void WriteFloatMode(const FloatMode& mode)
{
    const uint16_t x87 = mode.x87;
    asm volatile("fldcw %0" : : "m"(x87) : "memory");
    _mm_setcsr(mode.mxcsr);
    asm volatile("" : : : "memory");
}

DefaultFloatMode::DefaultFloatMode() noexcept : caller_(ReadFloatMode())
{
    const FloatMode want = DefaultFloatModeValue();
    // The sticky exception flags are the caller's to keep; ours go when the
    // caller's register comes back.
    if (caller_ != want)
        WriteFloatMode(want);
}

DefaultFloatMode::~DefaultFloatMode()
{
    const FloatMode now = ReadFloatMode();
    if (now != caller_)
        WriteFloatMode(caller_);
}

} // namespace zub
