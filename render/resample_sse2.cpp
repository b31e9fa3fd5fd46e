// The vector band on 4 lanes of SSE2, which every x86-64 processor has.
#include "render/resample_simd.h"

#if defined(__x86_64__) || defined(_M_X64)

#include <emmintrin.h>

namespace zub {
namespace {

struct Sse2Lanes {
    static constexpr int kLanes = 4;
    using F = __m128;
    using I = __m128i;

    static F Set(float v) { return _mm_set1_ps(v); }
    static I SetI(int32_t v) { return _mm_set1_epi32(v); }
    static I Iota() { return _mm_setr_epi32(0, 1, 2, 3); }
    static int32_t First(I a) { return _mm_cvtsi128_si32(a); }
    static F Add(F a, F b) { return _mm_add_ps(a, b); }
    static F Sub(F a, F b) { return _mm_sub_ps(a, b); }
    static F Mul(F a, F b) { return _mm_mul_ps(a, b); }
    static F Div(F a, F b) { return _mm_div_ps(a, b); }
    static F Max(F a, F b) { return _mm_max_ps(a, b); }
    static F Min(F a, F b) { return _mm_min_ps(a, b); }
    static F Ge(F a, F b) { return _mm_cmpge_ps(a, b); }
    static F Gt(F a, F b) { return _mm_cmpgt_ps(a, b); }
    static F Eq(F a, F b) { return _mm_cmpeq_ps(a, b); }
    static F And(F a, F b) { return _mm_and_ps(a, b); }
    static F Or(F a, F b) { return _mm_or_ps(a, b); }
    static F Select(F m, F a, F b) { return _mm_or_ps(_mm_and_ps(m, b), _mm_andnot_ps(m, a)); }
    static I SelectI(I m, I a, I b) { return _mm_or_si128(_mm_and_si128(m, b), _mm_andnot_si128(m, a)); }
    static F AsF(I a) { return _mm_castsi128_ps(a); }
    static I AsI(F a) { return _mm_castps_si128(a); }
    static I ToInt(F a) { return _mm_cvttps_epi32(a); }
    static F ToFloat(I a) { return _mm_cvtepi32_ps(a); }
    static I AddI(I a, I b) { return _mm_add_epi32(a, b); }
    static I AndI(I a, I b) { return _mm_and_si128(a, b); }
    static I OrI(I a, I b) { return _mm_or_si128(a, b); }
    static I GtI(I a, I b) { return _mm_cmpgt_epi32(a, b); }
    template <int n>
    static I Srl(I a)
    {
        return _mm_srli_epi32(a, n);
    }
    template <int n>
    static I Sll(I a)
    {
        return _mm_slli_epi32(a, n);
    }
    template <int n>
    static I Byte(I a)
    {
        if constexpr (n == 3)
            return Srl<24>(a);
        else
            return AndI(Srl<8 * n>(a), SetI(0xff));
    }

    static I PackBytes(I a, I r, I g, I b)
    {
        // a0..a3 g0..g3 r0..r3 b0..b3, then a r pairs and g b pairs, then
        // pixel by pixel.
        const I bytes = _mm_packus_epi16(_mm_packs_epi32(a, g), _mm_packs_epi32(r, b));
        const I pairs = _mm_unpacklo_epi8(bytes, _mm_srli_si128(bytes, 8));
        return _mm_unpacklo_epi16(pairs, _mm_srli_si128(pairs, 8));
    }

    // floorf without SSE4.1: truncate, step down where that rounded up, keep
    // values of 2^23 and beyond (whole already, or NaN) as they are, and
    // keep the sign, so that -0 stays -0.
    static F Floor(F a)
    {
        const F sign = _mm_set1_ps(-0.0f);
        const F t = _mm_cvtepi32_ps(_mm_cvttps_epi32(a));
        const F f = _mm_sub_ps(t, _mm_and_ps(_mm_cmpgt_ps(t, a), _mm_set1_ps(1.0f)));
        const F small = _mm_cmplt_ps(_mm_andnot_ps(sign, a), _mm_set1_ps(8388608.0f));
        return _mm_or_ps(Select(small, a, f), _mm_and_ps(a, sign));
    }

    // No variable shuffle to fetch a window of texels with.
    template <int Words>
    static bool Window(const ResampleJob&, I, I, I, I (*)[Words])
    {
        return false;
    }

    // No gather: each lane loads its four texels at clamped positions, and
    // the lanes that are not valid are zeroed afterwards.
    template <int Words>
    static void Gather(const ResampleJob& job, I x0, I y0, const I* valid, I (*words)[Words])
    {
        constexpr int64_t kTexel = 4 * Words;
        alignas(16) int32_t xs[4], ys[4];
        alignas(16) int32_t texels[4][Words][4];
        _mm_store_si128(reinterpret_cast<I*>(xs), x0);
        _mm_store_si128(reinterpret_cast<I*>(ys), y0);
        const int32_t right = job.srcWidth - 1, bottom = job.srcHeight - 1;
        auto clamp = [](int32_t v, int32_t hi) { return v < 0 ? 0 : v > hi ? hi : v; };
        for (int i = 0; i < 4; ++i) {
            const int64_t xa = clamp(xs[i], right) * kTexel, xb = clamp(xs[i] + 1, right) * kTexel;
            const unsigned char* top = job.src + int64_t(clamp(ys[i], bottom)) * job.srcRowBytes;
            const unsigned char* under = job.src + int64_t(clamp(ys[i] + 1, bottom)) * job.srcRowBytes;
            const unsigned char* at[4] = {top + xa, top + xb, under + xa, under + xb};
            for (int k = 0; k < 4; ++k)
                for (int w = 0; w < Words; ++w)
                    std::memcpy(&texels[k][w][i], at[k] + 4 * w, 4);
        }
        for (int k = 0; k < 4; ++k)
            for (int w = 0; w < Words; ++w)
                words[k][w] = _mm_and_si128(_mm_load_si128(reinterpret_cast<const I*>(texels[k][w])), valid[k]);
    }

    static void Fence() { _mm_sfence(); }

    static void Put(void* out, I v, bool stream)
    {
        if (stream)
            _mm_stream_si128(static_cast<I*>(out), v);
        else
            _mm_storeu_si128(static_cast<I*>(out), v);
    }

    static void Interleave2(I lo, I hi, I* out)
    {
        out[0] = _mm_unpacklo_epi32(lo, hi);
        out[1] = _mm_unpackhi_epi32(lo, hi);
    }

    static void Transpose4(F a, F r, F g, F b, I* out)
    {
        const F ar0 = _mm_unpacklo_ps(a, r);  // a0 r0 a1 r1
        const F ar1 = _mm_unpackhi_ps(a, r);  // a2 r2 a3 r3
        const F gb0 = _mm_unpacklo_ps(g, b);
        const F gb1 = _mm_unpackhi_ps(g, b);
        out[0] = AsI(_mm_movelh_ps(ar0, gb0));
        out[1] = AsI(_mm_movehl_ps(gb0, ar0));
        out[2] = AsI(_mm_movelh_ps(ar1, gb1));
        out[3] = AsI(_mm_movehl_ps(gb1, ar1));
    }
};

} // namespace

ResampleBand ResampleBandSse2(int32_t srcBits, int32_t dstBits)
{
    return VectorBandFor<Sse2Lanes>(srcBits, dstBits);
}

} // namespace zub

#else

namespace zub {
ResampleBand ResampleBandSse2(int32_t, int32_t)
{
    return nullptr;
}
} // namespace zub

#endif
