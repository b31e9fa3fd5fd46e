// The portable functions: the C standard's special values, the error against
// long double over ten million arguments spread over each function's range
// (native only: the reference is the C library's; one thread per function),
// and one hash of their bits that the native and the Windows runs must both
// give.
#include "base/maths.h"

#include "base/float_mode.h"

#include <gtest/gtest.h>

#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

namespace zub {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kMax = std::numeric_limits<double>::max();
constexpr double kTrue = std::numeric_limits<double>::denorm_min();
constexpr double kPi = 0x1.921fb54442d18p+1;
constexpr double kHalfPi = 0x1.921fb54442d18p+0;
constexpr double kQuarterPi = 0x1.921fb54442d18p-1;
constexpr double kThreeQuarterPi = 0x1.2d97c7f3321d2p+1;

// Equal bits, but any NaN matches any NaN.
::testing::AssertionResult Same(double got, double want)
{
    if ((std::isnan(got) && std::isnan(want)) || std::bit_cast<uint64_t>(got) == std::bit_cast<uint64_t>(want))
        return ::testing::AssertionSuccess();
    char text[96];
    std::snprintf(text, sizeof text, "got %a, want %a", got, want);
    return ::testing::AssertionFailure() << text;
}

struct Unary {
    double x, want;
};
struct Binary {
    double a, b, want;
};

TEST(Maths, SinAndCosSpecialValuesAndHugeArguments)
{
    // Each value the correctly rounded one; the huge arguments need every
    // bit of 2/pi up to theirs. The fourth lies 2^-61 from an odd multiple of pi/2.
    const struct {
        double x, sin, cos;
    } cases[] = {
        {0.0, 0.0, 1.0},
        {-0.0, -0.0, 1.0},
        {kTrue, kTrue, 1.0},
        {-0x1p-30, -0x1p-30, 1.0},
        {kPi, 0x1.1a62633145c07p-53, -1.0},
        {0x1p20, 0x1.526ccb2fc8656p-2, 0x1.e33ada92fe2aep-1},
        {1e22, -0x1.b453ab76bf397p-1, 0x1.0be2cef01c8f4p-1},
        {0x1p1000, -0x1.460b8ae1c886ep-3, 0x1.f9785160c8815p-1},
        {0x1.6ac5b262ca1ffp+849, 1.0, -0x1.14ae72e6ba22fp-61},
        {kMax, 0x1.452fc98b34e97p-8, -0x1.fffe62ecfab75p-1},
        {-kMax, -0x1.452fc98b34e97p-8, -0x1.fffe62ecfab75p-1},
        {kInf, kNaN, kNaN},
        {-kInf, kNaN, kNaN},
        {kNaN, kNaN, kNaN},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(Same(Sin(c.x), c.sin)) << "sin " << c.x;
        EXPECT_TRUE(Same(Cos(c.x), c.cos)) << "cos " << c.x;
        double s, co;
        SinCos(c.x, s, co);
        EXPECT_TRUE(Same(s, Sin(c.x)) && Same(co, Cos(c.x))) << "sincos " << c.x;
    }
}

TEST(Maths, Atan2AxesQuadrantsAndExtremes)
{
    const Binary cases[] = {
        {0.0, 1.0, 0.0},        {-0.0, 1.0, -0.0},      {0.0, 0.0, 0.0},
        {-0.0, 0.0, -0.0},      {0.0, -0.0, kPi},       {-0.0, -0.0, -kPi},
        {0.0, -1.0, kPi},       {-0.0, -1.0, -kPi},     {1.0, 0.0, kHalfPi},
        {1.0, -0.0, kHalfPi},   {-1.0, 0.0, -kHalfPi},  {-1.0, -0.0, -kHalfPi},
        {1.0, kInf, 0.0},       {-1.0, kInf, -0.0},     {1.0, -kInf, kPi},
        {-1.0, -kInf, -kPi},    {kInf, 1.0, kHalfPi},   {-kInf, -1.0, -kHalfPi},
        {kInf, kInf, kQuarterPi}, {-kInf, kInf, -kQuarterPi}, {kInf, -kInf, kThreeQuarterPi},
        {-kInf, -kInf, -kThreeQuarterPi}, {1.0, 1.0, kQuarterPi}, {-1.0, -1.0, -kThreeQuarterPi},
        {kMax, kMax, kQuarterPi}, {kTrue, kTrue, kQuarterPi}, {kTrue, 1.0, kTrue},
        {1.0, kTrue, kHalfPi},  {1e-300, 1e300, 0.0},   {1e-300, -1e300, kPi},
        {kNaN, 1.0, kNaN},      {1.0, kNaN, kNaN},      {kNaN, kInf, kNaN},
    };
    for (const Binary& c : cases)
        EXPECT_TRUE(Same(Atan2(c.a, c.b), c.want)) << "atan2(" << c.a << ", " << c.b << ")";
}

TEST(Maths, ExpAndLnSpecialValuesAndLimits)
{
    const Unary exps[] = {
        {0.0, 1.0},
        {-0.0, 1.0},
        {kInf, kInf},
        {-kInf, 0.0},
        {kNaN, kNaN},
        {1.0, 0x1.5bf0a8b145769p+1},
        {0x1.62e42fefa39efp+9, 0x1.fffffffffff2ap+1023},  // the largest finite result
        {0x1.62e42fefa39f0p+9, kInf},
        {-740.0, 0x0.0000000000055p-1022},                // subnormal, rounded once
        {-0x1.74910d52d3051p+9, kTrue},
        {-0x1.74910d52d3052p+9, 0.0},
        {-1e300, 0.0},
        {kTrue, 1.0},
    };
    for (const Unary& c : exps)
        EXPECT_TRUE(Same(Exp(c.x), c.want)) << "exp " << c.x;
    const Unary lns[] = {
        {1.0, 0.0},
        {0.0, -kInf},
        {-0.0, -kInf},
        {kInf, kInf},
        {-kInf, kNaN},
        {-1.0, kNaN},
        {kNaN, kNaN},
        {kTrue, -0x1.74385446d71c3p+9},
        {kMax, 0x1.62e42fefa39efp+9},
        {2.0, 0x1.62e42fefa39efp-1},
        {0x1.5bf0a8b145769p+1, 1.0},
    };
    for (const Unary& c : lns)
        EXPECT_TRUE(Same(Ln(c.x), c.want)) << "ln " << c.x;
}

TEST(Maths, PowFollowsTheCStandardsCases)
{
    const Binary cases[] = {
        // x^0 = 1 and 1^y = 1, NaN or not
        {kNaN, 0.0, 1.0}, {kNaN, -0.0, 1.0}, {1.0, kNaN, 1.0}, {1.0, -kInf, 1.0}, {-1.0, kInf, 1.0},
        {-1.0, -kInf, 1.0},
        // zeros
        {0.0, -3.0, kInf}, {-0.0, -3.0, -kInf}, {-0.0, -2.0, kInf}, {-0.0, -0.5, kInf}, {0.0, -kInf, kInf},
        {0.0, 3.0, 0.0}, {-0.0, 3.0, -0.0}, {-0.0, 2.0, 0.0}, {-0.0, 0.5, 0.0}, {0.0, kInf, 0.0},
        // infinite exponents
        {0.5, -kInf, kInf}, {2.0, -kInf, 0.0}, {0.5, kInf, 0.0}, {-2.0, kInf, kInf},
        // infinite bases
        {-kInf, -3.0, -0.0}, {-kInf, -2.0, 0.0}, {-kInf, 3.0, -kInf}, {-kInf, 2.5, kInf}, {kInf, -1.0, 0.0},
        {kInf, 0.5, kInf},
        // negative bases
        {-8.0, 1.0 / 3.0, kNaN}, {-2.0, 3.0, -8.0}, {-2.0, 2.0, 4.0}, {-2.0, -1.0, -0.5}, {-3.0, 1e300, kInf},
        // NaN otherwise
        {kNaN, 1.0, kNaN}, {2.0, kNaN, kNaN},
        // exact results and the ends of the range
        {2.0, 10.0, 1024.0}, {3.0, 20.0, 3486784401.0}, {4.0, 0.5, 2.0}, {10.0, -2.0, 0.01},
        {2.0, -1074.0, kTrue}, {2.0, -1075.0, 0.0}, {2.0, 1023.0, 0x1p1023}, {2.0, 1024.0, kInf},
        {10.0, -310.0, 0x0.012688b70e62bp-1022}, {1.0000001, 1e9, 0x1.349445c228792p+144},
        {kTrue, 0.5, 0x1p-537}, {kTrue, -1.0, kInf},
    };
    for (const Binary& c : cases)
        EXPECT_TRUE(Same(Pow(c.a, c.b), c.want)) << "pow(" << c.a << ", " << c.b << ")";
}

TEST(Maths, MinusOneToAnyEvenPowerIsOne)
{
    // Every y beyond 2^53 is even.
    for (const double y : {0x1p70, -0x1p70, 0x1p64 + 0x1p12, kMax, -kMax, 0x1p53, 4.0, -6.0})
        EXPECT_TRUE(Same(Pow(-1.0, y), 1.0)) << "pow(-1, " << y << ")";
    EXPECT_TRUE(Same(Pow(-1.0, 0x1p53 + 1.0 + 2.0), 1.0));
    EXPECT_TRUE(Same(Pow(-1.0, 0x1p52 + 1.0), -1.0));
}

TEST(Maths, HypotSpecialValuesWithoutOverflowOrUnderflow)
{
    const Binary cases[] = {
        {kInf, kNaN, kInf},        {kNaN, -kInf, kInf},       {kNaN, 1.0, kNaN},
        {0.0, -0.0, 0.0},          {-0.0, -0.0, 0.0},         {-3.0, 0.0, 3.0},
        {3.0, 4.0, 5.0},           {-3.0, -4.0, 5.0},         {kMax, kMax, kInf},
        {kMax, 1.0, kMax},         {kMax, -kMax / 4, kInf},
        {1e300, 1e300, 0x1.0e4d50f99b211p+997},
        {3 * kTrue, 4 * kTrue, 5 * kTrue},  // exact, below the normal range
        {kTrue, kTrue, kTrue},
        {0x1p-1022, 0x1p-1022, 0x1.6a09e667f3bcdp-1022},
    };
    for (const Binary& c : cases)
        EXPECT_TRUE(Same(Hypot(c.a, c.b), c.want)) << "hypot(" << c.a << ", " << c.b << ")";
}

// A reproducible stream of arguments: SplitMix64.
struct Stream {
    uint64_t state;
    uint64_t Next()
    {
        uint64_t z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    double Unit() { return double(Next() >> 11) * 0x1p-53; }                  // [0, 1)
    double Signed(double r) { return (2.0 * Unit() - 1.0) * r; }              // (-r, r)
    double Any() { return std::bit_cast<double>(Next()); }                    // any bits
    double Magnitude(int lo, int hi)                                          // 2^lo to 2^hi, every size alike
    {
        const int e = lo + int(Next() % uint64_t(hi - lo));
        return std::ldexp(1.0 + Unit(), e);
    }
    double Sign() { return Next() & 1 ? -1.0 : 1.0; }
};

// The arguments of each sweep: a few families over the function's range.
// The pow family picks y so that x^y lands anywhere in the double range.
struct Sweep {
    const char* name;
    std::function<std::pair<double, double>(Stream&, int)> argument;
    std::function<double(double, double)> ours;
    std::function<long double(long double, long double)> reference;
};

// Angles near 0, up to a million, of every size, and beside multiples of pi/2.
std::pair<double, double> Angle(Stream& s, int k)
{
    switch (k % 4) {
    case 0: return {s.Signed(4.0), 0.0};
    case 1: return {s.Signed(1e6), 0.0};
    case 2: return {s.Sign() * s.Magnitude(-40, 1024), 0.0};
    default: return {std::floor(s.Unit() * 1e5) * 0x1.921fb54442d18p+0 + s.Signed(1e-9), 0.0};
    }
}

std::vector<Sweep> Sweeps()
{
    return {
        {"Sin", Angle, [](double x, double) { return Sin(x); }, [](long double x, long double) { return sinl(x); }},
        {"Cos", Angle, [](double x, double) { return Cos(x); }, [](long double x, long double) { return cosl(x); }},
        {"Atan2", [](Stream& s, int k) {
             switch (k % 4) {
             case 0: return std::pair{s.Signed(1.0), s.Signed(1.0)};
             case 1: {  // a small turn, as the simulation asks
                 const double y = s.Signed(1.0) * s.Magnitude(-30, 0), x = s.Sign() * (1.0 - s.Unit() * 0.01);
                 return s.Next() & 1 ? std::pair{y, x} : std::pair{x, y};
             }
             case 2: return std::pair{s.Sign() * s.Magnitude(-1074, 1024), s.Sign() * s.Magnitude(-1074, 1024)};
             default: return std::pair{s.Any(), s.Any()};
             }
         }, [](double y, double x) { return Atan2(y, x); },
         [](long double y, long double x) { return atan2l(y, x); }},
        {"Exp", [](Stream& s, int k) {
             switch (k % 3) {
             case 0: return std::pair{-746.0 + 1456.0 * s.Unit(), 0.0};
             case 1: return std::pair{-745.2 + 37.0 * s.Unit(), 0.0};  // subnormal results
             default: return std::pair{s.Sign() * s.Magnitude(-60, 3), 0.0};
             }
         }, [](double x, double) { return Exp(x); }, [](long double x, long double) { return expl(x); }},
        {"Ln", [](Stream& s, int k) {
             switch (k % 3) {
             case 0: return std::pair{s.Magnitude(-1074, 1024), 0.0};
             case 1: return std::pair{1.0 + s.Signed(1.0) * s.Magnitude(-50, -1), 0.0};
             default: return std::pair{3.0 * s.Unit(), 0.0};
             }
         }, [](double x, double) { return Ln(x); }, [](long double x, long double) { return logl(x); }},
        {"Pow", [](Stream& s, int k) {
             const double x = k % 2 ? 1.0 + s.Signed(1.0) * s.Magnitude(-40, -1) : s.Magnitude(-1074, 1024);
             const double l = Ln(x);
             return std::pair{x, l == 0.0 ? 1.0 : (-744.0 + 1453.0 * s.Unit()) / l};
         }, [](double x, double y) { return Pow(x, y); }, [](long double x, long double y) { return powl(x, y); }},
        {"Hypot", [](Stream& s, int k) {
             if (k % 2)
                 return std::pair{s.Signed(1000.0), s.Signed(1000.0)};
             const double x = s.Sign() * s.Magnitude(-1074, 1024);
             return std::pair{x, x * s.Sign() * s.Magnitude(-30, 30)};
         }, [](double x, double y) { return Hypot(x, y); },
         [](long double x, long double y) { return hypotl(x, y); }},
    };
}

#if !defined(_WIN32)
// |got - exact| in units of the last place of the exact value as a double.
double UlpError(double got, long double exact)
{
    const long double m = std::fabs(exact);
    if (std::isinf(double(exact)) || std::isinf(got))
        return double(exact) == got ? 0.0 : kInf;
    int e;
    std::frexp(m > 0.0L ? double(m) : kTrue, &e);
    const long double ulp = std::ldexp(1.0L, std::max(e - 53, -1074));
    return double(std::fabs(got - exact) / ulp);
}

TEST(Maths, WithinOneUlpOfLongDoubleOverTenMillionArgumentsEach)
{
    constexpr int kCount = 10'000'000;
    const std::vector<Sweep> sweeps = Sweeps();
    struct Worst {
        double error = 0.0, a = 0.0, b = 0.0;
        int compared = 0;
    };
    std::vector<Worst> worst(sweeps.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < sweeps.size(); ++i)
        threads.emplace_back([&, i] {
            const Sweep& sweep = sweeps[i];
            Worst& w = worst[i];
            Stream s{0x5eed0000u + uint64_t(sweep.name[0])};
            // Arguments whose exact value is NaN are drawn past, not counted.
            for (int k = 0; w.compared < kCount; ++k) {
                const auto [a, b] = sweep.argument(s, k);
                const long double exact = sweep.reference(a, b);
                if (std::isnan(double(exact)))
                    continue;
                ++w.compared;
                const double error = UlpError(sweep.ours(a, b), exact);
                if (!(error <= w.error))
                    w = {error, a, b, w.compared};
            }
        });
    for (std::thread& t : threads)
        t.join();
    for (size_t i = 0; i < sweeps.size(); ++i) {
        const Worst& w = worst[i];
        std::printf("%-6s worst %.3f ulp over %d arguments (at %a, %a)\n", sweeps[i].name, w.error, w.compared, w.a,
                    w.b);
        EXPECT_LE(w.error, 1.0) << sweeps[i].name << " at " << w.a << ", " << w.b;
    }
}
#endif

// The bits of every function over the same arguments, hashed: one value for
// every compiler, processor and C library.
TEST(Maths, TheSameBitsOnEveryBuild)
{
    uint64_t h = 0xcbf29ce484222325ull;
    for (const Sweep& sweep : Sweeps()) {
        Stream s{0xb175u + uint64_t(sweep.name[0])};
        for (int k = 0; k < 200'000; ++k) {
            const auto [a, b] = sweep.argument(s, k);
            const uint64_t v = std::bit_cast<uint64_t>(sweep.ours(a, b));
            for (int byte = 0; byte < 8; ++byte)
                h = (h ^ ((v >> (8 * byte)) & 0xff)) * 0x100000001b3ull;
        }
    }
    char text[32];
    std::snprintf(text, sizeof text, "0x%016" PRIx64, h);
    EXPECT_EQ(h, 0x6a1ea39f7252f075ull) << text;
}

// Modes a host may leave on when it calls us.
struct HostMode {
    const char* name;
    uint32_t mxcsr;
};
constexpr HostMode kHostModes[] = {
    {"denormals-are-zero", kDefaultMxcsr | kMxcsrDenormalsAreZero},
    {"flush-to-zero", kDefaultMxcsr | kMxcsrFlushToZero},
    {"denormals-are-zero and flush-to-zero", kDefaultMxcsr | kMxcsrDenormalsAreZero | kMxcsrFlushToZero},
    {"round down", kDefaultMxcsr | kMxcsrRoundDown},
    {"round up", kDefaultMxcsr | kMxcsrRoundUp},
    {"round toward zero", kDefaultMxcsr | kMxcsrRoundTowardZero},
    {"both flags, toward zero", kDefaultMxcsr | kMxcsrDenormalsAreZero | kMxcsrFlushToZero | kMxcsrRoundTowardZero},
};

struct Function {
    const char* name;
    double (*f)(double, double);
};
const Function kFunctions[] = {
    {"Sin", [](double x, double) { return Sin(x); }},
    {"Cos", [](double x, double) { return Cos(x); }},
    {"SinCos", [](double x, double) {
         double s, c;
         SinCos(x, s, c);
         return s - c;
     }},
    {"Atan2", [](double y, double x) { return Atan2(y, x); }},
    {"Exp", [](double x, double) { return Exp(x); }},
    {"Ln", [](double x, double) { return Ln(x); }},
    {"Pow", [](double x, double y) { return Pow(x, y); }},
    {"Hypot", [](double x, double y) { return Hypot(x, y); }},
};

// Arguments for every function: each pair of special, subnormal and
// boundary values, any bits at all, subnormals of every size, and the
// sweeps' families, which reach every table path.
std::vector<std::pair<double, double>> ModeArguments()
{
    std::vector<double> special = {0.0, kTrue, 0x1p-1073, 0x1p-1030, 0x0.fffffffffffffp-1022, 0x1p-1022, 1e-300,
                                   0x1p-60, 0x1p-27, 0.0625, 0.5, 1.0 - 0x1p-53, 1.0, 1.0 + 0x1p-52, 2.0,
                                   kQuarterPi, kHalfPi, kPi, 1e6, 0x1p20, 1e22, 0x1p64, 0x1p70, 709.7, 710.0,
                                   745.1, 746.0, 1e300, kMax, kInf, kNaN};
    const size_t n = special.size();
    for (size_t i = 0; i < n; ++i)
        special.push_back(-special[i]);
    std::vector<std::pair<double, double>> out;
    for (double a : special)
        for (double b : special)
            out.push_back({a, b});
    Stream s{0xf10a7};
    for (int k = 0; k < 20'000; ++k) {
        out.push_back({s.Any(), s.Any()});
        const auto subnormal = [&] {
            const uint64_t bits = s.Next();
            const int shift = int(s.Next() % 52);
            return std::bit_cast<double>((bits & 0x8000000000000000ull) | ((bits & 0x000fffffffffffffull) >> shift));
        };
        out.push_back({subnormal(), subnormal()});
        out.push_back({subnormal(), s.Any()});
    }
    for (const Sweep& sweep : Sweeps()) {
        Stream t{0x5eed5u + uint64_t(sweep.name[0])};
        for (int k = 0; k < 5'000; ++k)
            out.push_back(sweep.argument(t, k));
    }
    return out;
}

// Under each mode a host may leave on, every function takes any bits without
// a crash, a read outside its tables (the sanitizer build watches both) or an
// endless loop, and gives NaN only where the default mode does. The values
// may differ there; inside the guard they are the default's, bit for bit.
TEST(Maths, AnyModeNoCrashAndTheGuardGivesTheDefaultsBits)
{
    const std::vector<std::pair<double, double>> args = ModeArguments();
    const FloatMode callers = ReadFloatMode();
    for (const Function& fn : kFunctions) {
        std::vector<double> want(args.size());
        for (size_t i = 0; i < args.size(); ++i)
            want[i] = fn.f(args[i].first, args[i].second);
        for (const HostMode& mode : kHostModes) {
            std::vector<double> bare(args.size()), guarded(args.size());
            WriteFloatMode({mode.mxcsr, callers.x87});
            for (size_t i = 0; i < args.size(); ++i)
                bare[i] = fn.f(args[i].first, args[i].second);
            for (size_t i = 0; i < args.size(); ++i) {
                const DefaultFloatMode guard;
                guarded[i] = fn.f(args[i].first, args[i].second);
            }
            const FloatMode after = ReadFloatMode();
            WriteFloatMode(callers);
            EXPECT_EQ(after.mxcsr & kMxcsrControlBits, mode.mxcsr & kMxcsrControlBits) << mode.name;
            int nanDiffers = 0, bitsDiffer = 0;
            size_t first = 0;
            for (size_t i = 0; i < args.size(); ++i) {
                if (std::isnan(bare[i]) != std::isnan(want[i]) && nanDiffers++ == 0)
                    first = i;
                bitsDiffer += !Same(guarded[i], want[i]);
            }
            EXPECT_EQ(nanDiffers, 0) << fn.name << " under " << mode.name << ", first at " << args[first].first
                                     << ", " << args[first].second;
            EXPECT_EQ(bitsDiffer, 0) << fn.name << " guarded under " << mode.name;
        }
    }
}

// A subnormal argument is read by its bits, not by arithmetic that
// denormals-are-zero would make zero: these take the default mode's path and
// give its bits in that mode too (Atan2 had made a table index of NaN, Ln
// had answered -746.5 for 2^-1030).
TEST(Maths, SubnormalArgumentsUnderDenormalsAreZero)
{
    const Binary cases[] = {
        {0x1p-1074, 0x1p-1073, Atan2(0x1p-1074, 0x1p-1073)},
        {-3 * kTrue, 0x1p-1040, Atan2(-3 * kTrue, 0x1p-1040)},
        {0x1p-1030, 0.0, Ln(0x1p-1030)},
        {3 * kTrue, 4 * kTrue, Hypot(3 * kTrue, 4 * kTrue)},
        {kTrue, 0.5, Pow(kTrue, 0.5)},
    };
    const FloatMode callers = ReadFloatMode();
    double got[std::size(cases)];
    WriteFloatMode({kDefaultMxcsr | kMxcsrDenormalsAreZero, callers.x87});
    got[0] = Atan2(cases[0].a, cases[0].b);
    got[1] = Atan2(cases[1].a, cases[1].b);
    got[2] = Ln(cases[2].a);
    got[3] = Hypot(cases[3].a, cases[3].b);
    got[4] = Pow(cases[4].a, cases[4].b);
    WriteFloatMode(callers);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_TRUE(Same(got[i], cases[i].want)) << i;
    EXPECT_LT(std::fabs(cases[2].want + 1030 * 0x1.62e42fefa39efp-1), 1e-12);
}

} // namespace
} // namespace zub
