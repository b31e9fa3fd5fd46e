// The vector band on 4 lanes of SSE2, which every x86-64 processor has.
#include "render/resample_simd.h"

#if defined(__x86_64__) || defined(_M_X64)

#include <emmintrin.h>

namespace zub {
namespace {

// The lane type V for VectorBand on four lanes of SSE2. Most members are one instruction or a
// short fixed sequence of them. Window always declines, so every fetch goes through the bounds
// masks and Gather.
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
    // _mm_max_ps returns its second operand when either is NaN, so Quantise's Max(s, 0) maps a NaN
    // lane to 0, and the following Min keeps it there.
    static F Max(F a, F b) { return _mm_max_ps(a, b); }
    static F Min(F a, F b) { return _mm_min_ps(a, b); }
    static F Ge(F a, F b) { return _mm_cmpge_ps(a, b); }
    static F Gt(F a, F b) { return _mm_cmpgt_ps(a, b); }
    static F Eq(F a, F b) { return _mm_cmpeq_ps(a, b); }
    static F And(F a, F b) { return _mm_and_ps(a, b); }
    static F Or(F a, F b) { return _mm_or_ps(a, b); }
    // The masks come from comparisons, all ones or all zeros per lane, so the bitwise blend picks
    // b where m is set and a elsewhere.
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
    static I EqI(I a, I b) { return _mm_cmpeq_epi32(a, b); }
    // The byte movemask needs all 16 bytes set, which for comparison masks means every lane is
    // set.
    static bool All(I m) { return _mm_movemask_epi8(m) == 0xffff; }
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
        // A logical shift by 24 leaves only the top byte, so byte 3 needs no mask.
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
        // Pairs each lane's low byte with the one eight bytes on: a0 r0 a1 r1 a2 r2 a3 r3 g0 b0 g1
        // b1 ...
        const I pairs = _mm_unpacklo_epi8(bytes, _mm_srli_si128(bytes, 8));
        // Pairs the 16-bit units the same way, giving a_i r_i g_i b_i per 32-bit lane, A in the
        // low byte as Store's shifts place it.
        return _mm_unpacklo_epi16(pairs, _mm_srli_si128(pairs, 8));
    }

    // floorf without SSE4.1: truncate, step down where that rounded up, keep
    // values of 2^23 and beyond (whole already, or NaN) as they are, and
    // keep the sign, so that -0 stays -0.
    static F Floor(F a)
    {
        const F sign = _mm_set1_ps(-0.0f);
        // A lane of 2^31 or beyond, or NaN, truncates to the integer-indefinite value; `small`
        // discards those lanes below.
        const F t = _mm_cvtepi32_ps(_mm_cvttps_epi32(a));
        // Steps down where truncation went towards zero: -1.5 truncates to -1, which is above
        // -1.5, giving -2.
        const F f = _mm_sub_ps(t, _mm_and_ps(_mm_cmpgt_ps(t, a), _mm_set1_ps(1.0f)));
        // The comparison is false for NaN, so NaN lanes keep a itself.
        const F small = _mm_cmplt_ps(_mm_andnot_ps(sign, a), _mm_set1_ps(8388608.0f));
        // ORing a's sign keeps -0 as -0: t is +0, not above -0, so f is +0 and gains the sign. For
        // -0.5, f is already -1.
        return _mm_or_ps(Select(small, a, f), _mm_and_ps(a, sign));
    }

    // No variable shuffle to fetch a window of texels with.
    template <bool Every>
    static bool Window(const ResampleJob&, I, I, I, I (*)[1])
    {
        return false;
    }

    // No gather: each lane loads its texels at clamped positions, one load
    // per texel (8-bit texels side by side as one 8-byte load wherever both
    // lie in the row), and lanes that are not valid are zeroed afterwards.
    template <int Words>
    static void Gather(const ResampleJob& job, I x0, I y0, const I* valid, I (*words)[Words])
    {
        constexpr int64_t kTexel = 4 * Words;
        alignas(16) int32_t xs[4], ys[4];
        _mm_store_si128(reinterpret_cast<I*>(xs), x0);
        _mm_store_si128(reinterpret_cast<I*>(ys), y0);
        const int32_t right = job.srcWidth - 1, bottom = job.srcHeight - 1;
        auto clamp = [](int32_t v, int32_t hi) { return v < 0 ? 0 : v > hi ? hi : v; };
        const unsigned char* rows[2][4];
        for (int i = 0; i < 4; ++i) {
            // Row positions are clamped so that every load stays inside the source, even for lanes
            // whose taps are not valid. Those lanes are zeroed after the load.
            rows[0][i] = job.src + int64_t(clamp(ys[i], bottom)) * job.srcRowBytes;
            rows[1][i] = job.src + int64_t(clamp(ys[i] + 1, bottom)) * job.srcRowBytes;
        }
        // Lanes 0, 1 and 2, 3 of 8-byte loads; their even and odd words.
        auto pairs = [](const unsigned char* const* at, I* even, I* odd) {
            // Each lane's 8 bytes; shuffle 0x88 takes words 0 and 2 of a and b, which are each
            // lane's first word, and 0xDD takes its second word.
            const F a = AsF(_mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const I*>(at[0])),
                                               _mm_loadl_epi64(reinterpret_cast<const I*>(at[1]))));
            const F b = AsF(_mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const I*>(at[2])),
                                               _mm_loadl_epi64(reinterpret_cast<const I*>(at[3]))));
            *even = AsI(_mm_shuffle_ps(a, b, 0x88));
            *odd = AsI(_mm_shuffle_ps(a, b, 0xDD));
        };
        if constexpr (Words == 1) {
            const I any = OrI(OrI(valid[0], valid[1]), OrI(valid[2], valid[3]));
            const I inside = AndI(GtI(x0, SetI(-1)), GtI(SetI(right), x0));
            // Taken only when every lane with a valid tap has x0 from 0 to width - 2, so that
            // texels x0 and x0 + 1 share one load. A width of 1 never takes it.
            if (right > 0 && _mm_movemask_epi8(_mm_andnot_si128(inside, any)) == 0) {
                for (int r = 0; r < 2; ++r) {
                    const unsigned char* at[4];
                    for (int i = 0; i < 4; ++i)
                        at[i] = rows[r][i] + clamp(xs[i], right - 1) * kTexel;
                    // The even words are the tap at x0 and the odd words the tap at x0 + 1, of row
                    // y0 + r.
                    pairs(at, &words[2 * r][0], &words[2 * r + 1][0]);
                    words[2 * r][0] = AndI(words[2 * r][0], valid[2 * r]);
                    words[2 * r + 1][0] = AndI(words[2 * r + 1][0], valid[2 * r + 1]);
                }
                return;
            }
        }
        // Tap k uses column x0 + (k & 1) and row y0 + (k >> 1), as Fetch's valid masks do.
        for (int k = 0; k < 4; ++k) {
            const unsigned char* at[4];
            for (int i = 0; i < 4; ++i)
                at[i] = rows[k >> 1][i] + clamp(xs[i] + (k & 1), right) * kTexel;
            if constexpr (Words == 1) {
                int32_t t[4];
                for (int i = 0; i < 4; ++i)
                    std::memcpy(&t[i], at[i], 4);
                words[k][0] = _mm_setr_epi32(t[0], t[1], t[2], t[3]);
            } else if constexpr (Words == 2) {
                pairs(at, &words[k][0], &words[k][1]);
            } else {
                F t[4];
                for (int i = 0; i < 4; ++i)
                    t[i] = _mm_loadu_ps(reinterpret_cast<const float*>(at[i]));
                // Four texels of four floats each become vector w holding word w of every lane.
                _MM_TRANSPOSE4_PS(t[0], t[1], t[2], t[3]);
                for (int w = 0; w < 4; ++w)
                    words[k][w] = AsI(t[w]);
            }
            for (int w = 0; w < Words; ++w)
                words[k][w] = AndI(words[k][w], valid[k]);
        }
    }

    // `bytes` (a multiple of 16) of zeros.
    static void Clear(void* out, int bytes, bool stream)
    {
        // Finish passes 16 times the channel size, always a multiple of 16.
        for (int b = 0; b < bytes; b += 16)
            Put(static_cast<char*>(out) + b, _mm_setzero_si128(), stream);
    }

    // Orders the streamed stores before any store issued after it.
    static void Fence() { _mm_sfence(); }

    static void Put(void* out, I v, bool stream)
    {
        // A streamed store needs a 16-byte aligned address, which Band checks before choosing
        // streaming.
        if (stream)
            _mm_stream_si128(static_cast<I*>(out), v);
        else
            _mm_storeu_si128(static_cast<I*>(out), v);
    }

    static void Interleave2(I lo, I hi, I* out)
    {
        // lo holds A | R << 16 and hi holds G | B << 16 per pixel. out[0] holds pixels 0 and 1 and
        // out[1] holds pixels 2 and 3, each pixel as A R then G B.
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
        // The upper halves, a1 r1 and g1 b1, form pixel 1.
        out[1] = AsI(_mm_movehl_ps(gb0, ar0));
        out[2] = AsI(_mm_movelh_ps(ar1, gb1));
        out[3] = AsI(_mm_movehl_ps(gb1, ar1));
    }
};

} // namespace

ResampleBand ResampleBandSse2(int32_t srcBits, int32_t dstBits)
{
    // Source and destination bit depths other than 8 and 16 take the 32-bit instantiation.
    return VectorBandFor<Sse2Lanes>(srcBits, dstBits);
}

} // namespace zub

#else

namespace zub {
ResampleBand ResampleBandSse2(int32_t, int32_t)
{
    // Builds other than x86-64 have no SSE2 band and return null.
    return nullptr;
}
} // namespace zub

#endif
