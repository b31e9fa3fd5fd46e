// The vector band on 8 lanes of AVX2. Only this file is compiled for AVX2
// (render/CMakeLists.txt); RenderMeshCPU calls into it only where the
// processor reports AVX2.
#include "render/resample_simd.h"

#if defined(__x86_64__) || defined(_M_X64)

#if !defined(__AVX2__)
#error "resample_avx2.cpp must be compiled with -mavx2"
#endif

#include <immintrin.h>

namespace zub {
namespace {

struct Avx2Lanes {
    static constexpr int kLanes = 8;
    using F = __m256;
    using I = __m256i;

    static F Set(float v) { return _mm256_set1_ps(v); }
    static I SetI(int32_t v) { return _mm256_set1_epi32(v); }
    static I Iota() { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }
    static int32_t First(I a) { return _mm256_cvtsi256_si32(a); }
    static F Add(F a, F b) { return _mm256_add_ps(a, b); }
    static F Sub(F a, F b) { return _mm256_sub_ps(a, b); }
    static F Mul(F a, F b) { return _mm256_mul_ps(a, b); }
    static F Div(F a, F b) { return _mm256_div_ps(a, b); }
    static F Floor(F a) { return _mm256_round_ps(a, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC); }
    static F Max(F a, F b) { return _mm256_max_ps(a, b); }
    static F Min(F a, F b) { return _mm256_min_ps(a, b); }
    static F Ge(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_GE_OQ); }
    static F Gt(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
    static F Eq(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_EQ_OQ); }
    static F And(F a, F b) { return _mm256_and_ps(a, b); }
    static F Or(F a, F b) { return _mm256_or_ps(a, b); }
    static F Select(F m, F a, F b) { return _mm256_blendv_ps(a, b, m); }
    static I SelectI(I m, I a, I b) { return _mm256_blendv_epi8(a, b, m); }
    static F AsF(I a) { return _mm256_castsi256_ps(a); }
    static I AsI(F a) { return _mm256_castps_si256(a); }
    static I ToInt(F a) { return _mm256_cvttps_epi32(a); }
    static F ToFloat(I a) { return _mm256_cvtepi32_ps(a); }
    static I AddI(I a, I b) { return _mm256_add_epi32(a, b); }
    static I AndI(I a, I b) { return _mm256_and_si256(a, b); }
    static I OrI(I a, I b) { return _mm256_or_si256(a, b); }
    static I GtI(I a, I b) { return _mm256_cmpgt_epi32(a, b); }
    static I EqI(I a, I b) { return _mm256_cmpeq_epi32(a, b); }
    static bool All(I m) { return _mm256_movemask_epi8(m) == -1; }
    template <int n>
    static I Srl(I a)
    {
        return _mm256_srli_epi32(a, n);
    }
    template <int n>
    static I Sll(I a)
    {
        return _mm256_slli_epi32(a, n);
    }
    template <int n>
    static I Byte(I a)
    {
        if constexpr (n == 0)
            return AndI(a, SetI(0xff));
        else if constexpr (n == 3)
            return Srl<24>(a);
        else  // byte 4 i + n of each 128-bit half to byte 4 i, zeros above
            return _mm256_shuffle_epi8(a, _mm256_add_epi32(_mm256_setr_epi32(0, 4, 8, 12, 0, 4, 8, 12),
                                                            SetI(int32_t(0x80808000u | n))));
    }

    static I PackBytes(I a, I r, I g, I b)
    {
        // Per 128-bit half: a0..a3 r0..r3 g0..g3 b0..b3, then pixel by pixel.
        const I bytes = _mm256_packus_epi16(_mm256_packs_epi32(a, r), _mm256_packs_epi32(g, b));
        const I order = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1, 5,
                                         9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
        return _mm256_shuffle_epi8(bytes, order);
    }

    // Masked gathers by byte offset from the source's first texel; lanes
    // that are not valid are neither read nor anything but zero.
    template <int Words>
    static void Gather(const ResampleJob& job, I x0, I y0, const I* valid, I (*words)[Words])
    {
        constexpr int kShift = Words == 1 ? 2 : Words == 2 ? 3 : 4;  // log2 of the texel's bytes
        const I rowBytes = SetI(int32_t(job.srcRowBytes));
        const I at = _mm256_add_epi32(_mm256_mullo_epi32(y0, rowBytes), _mm256_slli_epi32(x0, kShift));
        if constexpr (Words == 1) {
            // Texels x0 and x0 + 1 side by side as one 8-byte gather each,
            // half the loads, wherever both lie inside the row. Lanes that
            // are not valid read the source's first pair, which a row of
            // one texel does not have.
            const I any = OrI(OrI(valid[0], valid[1]), OrI(valid[2], valid[3]));
            const I inside = AndI(GtI(x0, SetI(-1)), GtI(SetI(job.srcWidth - 1), x0));
            if (job.srcWidth > 1 && _mm256_testc_si256(inside, any)) {
                GatherPairs(job, at, rowBytes, valid, words);
                return;
            }
        }
        const I right = SetI(4 * Words);
        const I offsets[4] = {at, AddI(at, right), AddI(at, rowBytes), AddI(AddI(at, rowBytes), right)};
        if constexpr (Words == 1) {
            for (int k = 0; k < 4; ++k)
                words[k][0] = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), reinterpret_cast<const int*>(job.src),
                                                          offsets[k], valid[k], 1);
        } else {
            for (int k = 0; k < 4; ++k)
                LoadTexels<Words>(job, AndI(offsets[k], valid[k]), valid[k], words[k]);
        }
    }

    // The 8- or 16-byte texels at `offsets` (0 in lanes not valid, which
    // read the first texel and are zeroed) one load per lane, turned into
    // vectors of their words.
    template <int Words>
    static void LoadTexels(const ResampleJob& job, I offsets, I valid, I* words)
    {
        alignas(32) int32_t o[8];
        _mm256_store_si256(reinterpret_cast<I*>(o), offsets);
        const unsigned char* src = job.src;
        if constexpr (Words == 2) {
            // Lanes {0, 1, 4, 5} and {2, 3, 6, 7}: the even and odd words of
            // the two are words 0 and 1 of pixels 0 to 7 in order.
            auto two = [&](int i, int j) {
                long long second;
                std::memcpy(&second, src + o[j], 8);
                return _mm_insert_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + o[i])), second, 1);
            };
            const F a = AsF(_mm256_inserti128_si256(_mm256_castsi128_si256(two(0, 1)), two(4, 5), 1));
            const F b = AsF(_mm256_inserti128_si256(_mm256_castsi128_si256(two(2, 3)), two(6, 7), 1));
            words[0] = AndI(AsI(_mm256_shuffle_ps(a, b, 0x88)), valid);
            words[1] = AndI(AsI(_mm256_shuffle_ps(a, b, 0xDD)), valid);
        } else {
            // Texels i and i + 4 share a vector; a 4 x 4 transpose in each
            // half gives the words of pixels 0 to 7.
            F q[4];
            for (int i = 0; i < 4; ++i)
                q[i] = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(reinterpret_cast<const float*>(src + o[i]))),
                                            _mm_loadu_ps(reinterpret_cast<const float*>(src + o[i + 4])), 1);
            const F t0 = _mm256_unpacklo_ps(q[0], q[1]), t1 = _mm256_unpackhi_ps(q[0], q[1]);
            const F t2 = _mm256_unpacklo_ps(q[2], q[3]), t3 = _mm256_unpackhi_ps(q[2], q[3]);
            words[0] = AndI(AsI(_mm256_shuffle_ps(t0, t2, 0x44)), valid);
            words[1] = AndI(AsI(_mm256_shuffle_ps(t0, t2, 0xEE)), valid);
            words[2] = AndI(AsI(_mm256_shuffle_ps(t1, t3, 0x44)), valid);
            words[3] = AndI(AsI(_mm256_shuffle_ps(t1, t3, 0xEE)), valid);
        }
    }

    // Where the mapping is locally close to a shift, as it is wherever the
    // layer is near its rest pose, the eight pixels' taps lie within eight
    // texels of the first lane's, in one pair of rows or, where the row
    // changes along the eight, in three rows: two loads per row and a
    // permutation fetch them, and only the covered lanes need keeping.
    // False (nothing done) elsewhere.
    template <bool Every>
    [[gnu::always_inline]] static bool Window(const ResampleJob& job, I x0, I y0, I covered, I (*words)[1])
    {
        const int32_t xf = _mm256_cvtsi256_si32(x0);
        const int32_t first = _mm256_cvtsi256_si32(y0), last = _mm256_extract_epi32(y0, 7);
        const int32_t top = first < last ? first : last;
        if (xf < 0 || xf > job.srcWidth - 9 || top < 0 || top > job.srcHeight - 2)
            return false;
        const I d = _mm256_sub_epi32(x0, SetI(xf));
        const I down = _mm256_sub_epi32(y0, SetI(top));  // 0 or 1 in every lane, or no window
        const I near = AndI(AndI(GtI(d, SetI(-1)), GtI(SetI(8), d)), AndI(GtI(down, SetI(-1)), GtI(SetI(2), down)));
        const I every = _mm256_cmpeq_epi32(d, d);
        if (!_mm256_testc_si256(near, every))
            return false;
        const unsigned char* p = job.src + int64_t(top) * job.srcRowBytes + int64_t(xf) * 4;
        auto row = [&](const unsigned char* r, I* left, I* right) {
            *left = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const I*>(r)), d);
            *right = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const I*>(r + 4)), d);
        };
        I t[3][2];
        row(p, &t[0][0], &t[0][1]);
        row(p + job.srcRowBytes, &t[1][0], &t[1][1]);
        const I lower = _mm256_cmpeq_epi32(down, SetI(1));
        if (_mm256_testz_si256(lower, lower)) {
            for (int k = 0; k < 4; ++k)
                words[k][0] = Every ? t[k >> 1][k & 1] : AndI(t[k >> 1][k & 1], covered);
            return true;
        }
        if (top > job.srcHeight - 3)
            return false;
        row(p + 2 * job.srcRowBytes, &t[2][0], &t[2][1]);
        for (int k = 0; k < 4; ++k) {
            const I w = SelectI(lower, t[k >> 1][k & 1], t[(k >> 1) + 1][k & 1]);
            words[k][0] = Every ? w : AndI(w, covered);
        }
        return true;
    }

    // Texels x0 and x0 + 1 of a row as one 8-byte load per lane, lanes
    // {0, 1, 4, 5} in one vector and {2, 3, 6, 7} in another, so that the
    // even and odd words of the two within each 128-bit half are the left
    // and right taps of pixels 0 to 7 in order. Both texels of a pair lie
    // in the row, so a pair is valid or not as a whole; lanes that are not
    // valid load the first pair of the source instead and are zeroed.
    static void GatherPairs(const ResampleJob& job, I at, I rowBytes, const I* valid, I (*words)[1])
    {
        alignas(32) int32_t offsets[2][8];
        _mm256_store_si256(reinterpret_cast<I*>(offsets[0]), AndI(at, valid[0]));
        _mm256_store_si256(reinterpret_cast<I*>(offsets[1]), AndI(AddI(at, rowBytes), valid[2]));
        for (int row = 0; row < 2; ++row) {
            const int32_t* o = offsets[row];
            auto pair = [&](int i, int j) {
                __m128i q = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(job.src + o[i]));
                long long second;
                std::memcpy(&second, job.src + o[j], 8);
                return _mm_insert_epi64(q, second, 1);
            };
            const I a = _mm256_inserti128_si256(_mm256_castsi128_si256(pair(0, 1)), pair(4, 5), 1);
            const I b = _mm256_inserti128_si256(_mm256_castsi128_si256(pair(2, 3)), pair(6, 7), 1);
            words[2 * row][0] = AndI(AsI(_mm256_shuffle_ps(AsF(a), AsF(b), 0x88)), valid[2 * row]);
            words[2 * row + 1][0] = AndI(AsI(_mm256_shuffle_ps(AsF(a), AsF(b), 0xDD)), valid[2 * row]);
        }
    }

    // One vector to memory; streamed past the caches when asked, which
    // the band does only where every vector starts 16-byte aligned.
    // `bytes` (a multiple of 32) of zeros.
    static void Clear(void* out, int bytes, bool stream)
    {
        for (int b = 0; b < bytes; b += 32)
            Put(static_cast<char*>(out) + b, _mm256_setzero_si256(), stream);
    }

    static void Fence() { _mm_sfence(); }

    static void Put(void* out, I v, bool stream)
    {
        __m128i* o = static_cast<__m128i*>(out);
        if (stream) {
            _mm_stream_si128(o, _mm256_castsi256_si128(v));
            _mm_stream_si128(o + 1, _mm256_extracti128_si256(v, 1));
        } else {
            _mm256_storeu_si256(static_cast<I*>(out), v);
        }
    }

    // Pixels as word pairs lo[i], hi[i], in memory order.
    static void Interleave2(I lo, I hi, I* out)
    {
        const I first = _mm256_unpacklo_epi32(lo, hi);  // pixels 0, 1 | 4, 5
        const I second = _mm256_unpackhi_epi32(lo, hi); // pixels 2, 3 | 6, 7
        out[0] = _mm256_permute2x128_si256(first, second, 0x20);
        out[1] = _mm256_permute2x128_si256(first, second, 0x31);
    }

    // Pixels as four floats a[i], r[i], g[i], b[i], in memory order.
    static void Transpose4(F a, F r, F g, F b, I* out)
    {
        const F ar0 = _mm256_unpacklo_ps(a, r);  // a0 r0 a1 r1 | a4 r4 a5 r5
        const F ar1 = _mm256_unpackhi_ps(a, r);  // a2 r2 a3 r3 | a6 r6 a7 r7
        const F gb0 = _mm256_unpacklo_ps(g, b);
        const F gb1 = _mm256_unpackhi_ps(g, b);
        const F p04 = _mm256_shuffle_ps(ar0, gb0, 0x44);  // pixel 0 | pixel 4
        const F p15 = _mm256_shuffle_ps(ar0, gb0, 0xEE);
        const F p26 = _mm256_shuffle_ps(ar1, gb1, 0x44);
        const F p37 = _mm256_shuffle_ps(ar1, gb1, 0xEE);
        out[0] = AsI(_mm256_permute2f128_ps(p04, p15, 0x20));
        out[1] = AsI(_mm256_permute2f128_ps(p26, p37, 0x20));
        out[2] = AsI(_mm256_permute2f128_ps(p04, p15, 0x31));
        out[3] = AsI(_mm256_permute2f128_ps(p26, p37, 0x31));
    }
};

} // namespace

ResampleBand ResampleBandAvx2(int32_t srcBits, int32_t dstBits)
{
    return VectorBandFor<Avx2Lanes>(srcBits, dstBits);
}

} // namespace zub

#else

namespace zub {
ResampleBand ResampleBandAvx2(int32_t, int32_t)
{
    return nullptr;
}
} // namespace zub

#endif
