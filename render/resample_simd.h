// resample_simd.h: the vector band, written once over a lane type V and
// built for SSE2 (resample_sse2.cpp) and AVX2 (resample_avx2.cpp).
//
// Lanes are neighbouring pixels of one tile row. Every lane does the scalar
// band's float operations in the scalar band's order; the row-invariant
// products (a coefficient times Y) are the very products the scalar band
// forms, made once per triangle and row. Taps that the scalar band skips
// (outside the source, weight not above 0, pixel not covered) add +0
// instead: the sums start at +0 and can never become -0, so adding +0
// leaves them as they were, bit for bit.
//
// V provides, over float vectors F and 32-bit integer vectors I of kLanes
// lanes:
// - arithmetic: Set, SetI, Iota (0, 1, ...), First (lane 0), Add, Sub, Mul,
//   Div, Floor (as floorf, -0 and NaN included), Max and Min (the second
//   operand when unordered, as the x86 instructions), ToInt (truncating),
//   ToFloat, AddI, AndI, OrI, Srl<n>, Sll<n>, Byte<n> (byte n of each lane);
// - masks: Ge, Gt, Eq (false when unordered), GtI, EqI, And, Or, Select and
//   SelectI (mask ? b : a), AsF, AsI, All (every lane set);
// - texels: Window<every> (8-bit texels: a fast fetch where it applies,
//   else false; `every`: every lane is covered) and Gather<words> (the
//   words of the four taps' texels, zero in lanes not valid);
// - stores: PackBytes (four vectors of int32 to the bytes of pixels,
//   saturating), Interleave2 and Transpose4 (two or four vectors of lanes
//   into memory order), Put (one vector to memory, streamed or not), Clear
//   (zero bytes, streamed or not) and Fence (after streamed stores).
// Private to each including file, like resample_band.h.
#pragma once

#include "render/resample_band.h"

#include <type_traits>
#include <xmmintrin.h>

namespace zub {
namespace {

template <class V, class S, class D>
struct VectorBand {
    using F = typename V::F;
    using I = typename V::I;
    using DC = typename D::Channel;
    static constexpr int kLanes = V::kLanes;
    static constexpr int kTileVectors = ZUB_TILE / V::kLanes;
    static constexpr int kWords = int(sizeof(typename S::Channel));  // 32-bit words per texel
    static constexpr int64_t kTexelBytes = 4 * kWords;
    // 8- and 16-bit texels read as finite values of 0 to 2.
    static constexpr bool kFiniteTexels = kWords < 4;

    // A texel's words as read floats A (unless not wanted), R, G, B.
    template <bool WithAlpha = true>
    static void Decode(const I* w, F* c)
    {
        if constexpr (kWords == 1) {
            const F scale = V::Set(1.0f / 255.0f);
            if constexpr (WithAlpha)
                c[0] = V::Mul(V::ToFloat(V::template Byte<0>(w[0])), scale);
            c[1] = V::Mul(V::ToFloat(V::template Byte<1>(w[0])), scale);
            c[2] = V::Mul(V::ToFloat(V::template Byte<2>(w[0])), scale);
            c[3] = V::Mul(V::ToFloat(V::template Byte<3>(w[0])), scale);
        } else if constexpr (kWords == 2) {
            const F scale = V::Set(1.0f / 32768.0f);
            const I half = V::SetI(0xffff);
            c[0] = V::Mul(V::ToFloat(V::AndI(w[0], half)), scale);
            c[1] = V::Mul(V::ToFloat(V::template Srl<16>(w[0])), scale);
            c[2] = V::Mul(V::ToFloat(V::AndI(w[1], half)), scale);
            c[3] = V::Mul(V::ToFloat(V::template Srl<16>(w[1])), scale);
        } else {
            for (int k = 0; k < 4; ++k)
                c[k] = V::AsF(w[k]);
        }
    }

    // D::Write in every lane: scale, add a half, clamp (NaN to 0), truncate.
    static I Quantise(F v, float top)
    {
        const F s = V::Add(V::Mul(v, V::Set(top)), V::Set(0.5f));
        return V::ToInt(V::Min(V::Max(s, V::Set(0.0f)), V::Set(top)));
    }

    // Channels A, R, G, B of kLanes pixels; zero where `keep` is clear
    // (Every: it is set in every lane).
    template <bool Every>
    static void Store(DC* out, bool stream, F keep, F a, F r, F g, F b)
    {
        auto kept = [&](I v) { return Every ? v : V::AndI(v, V::AsI(keep)); };
        if constexpr (sizeof(DC) == 1 && kFiniteTexels) {
            // Averages of finite texels lie in 0 to 2: the conversion cannot
            // overflow and saturating packs clamp as D::Write does.
            auto scaled = [](F v) { return V::ToInt(V::Add(V::Mul(v, V::Set(255.0f)), V::Set(0.5f))); };
            V::Put(out, kept(V::PackBytes(scaled(a), scaled(r), scaled(g), scaled(b))), stream);
        } else if constexpr (sizeof(DC) == 1) {
            const I px = V::OrI(V::OrI(Quantise(a, 255.0f), V::template Sll<8>(Quantise(r, 255.0f))),
                                V::OrI(V::template Sll<16>(Quantise(g, 255.0f)),
                                       V::template Sll<24>(Quantise(b, 255.0f))));
            V::Put(out, kept(px), stream);
        } else if constexpr (sizeof(DC) == 2) {
            const I ar = V::OrI(Quantise(a, 32768.0f), V::template Sll<16>(Quantise(r, 32768.0f)));
            const I gb = V::OrI(Quantise(g, 32768.0f), V::template Sll<16>(Quantise(b, 32768.0f)));
            I v[2];
            V::Interleave2(kept(ar), kept(gb), v);
            for (int i = 0; i < 2; ++i)
                V::Put(out + i * kLanes * 2, v[i], stream);
        } else {
            const F nan = V::Set(kStoredNaN);
            auto settle = [&](F v) { return V::AsF(kept(V::AsI(V::Select(V::Eq(v, v), nan, v)))); };
            I v[4];
            V::Transpose4(settle(a), settle(r), settle(g), settle(b), v);
            for (int i = 0; i < 4; ++i)
                V::Put(out + i * kLanes, v[i], stream);
        }
    }

    // The bilinear weights of fractions ax, ay, as zub_bilinear forms them.
    static void Weights(F ax, F ay, F* w)
    {
        const F one = V::Set(1.0f);
        const F bx = V::Sub(one, ax), by = V::Sub(one, ay);
        w[0] = V::Mul(bx, by);
        w[1] = V::Mul(ax, by);
        w[2] = V::Mul(bx, ay);
        w[3] = V::Mul(ax, ay);
    }

    // One vector of pixels between its two stages: the fractions of its
    // rest positions and the words of its taps' texels, zero for taps the
    // scalar band skips.
    struct Fetched {
        F ax, ay;
        I words[4][kWords];
        DC* out;
    };

    // First stage: zub_bilinear of the rest positions (ru, rv) of the lanes
    // in `covered` (Every: all of them), and the texels of their taps. The
    // lead vector of a tile row also has the texels ahead read into cache.
    //
    // A tap the scalar band skips reads a zero texel here. Its weight need
    // not be zero: it is finite (weights are NaN only when u or v is not
    // finite, and then every tap lies outside the source, so nothing of the
    // pixel is kept), and a finite weight times zero adds +0. Only where
    // texels can be infinite or NaN must a zero weight also skip its tap.
    template <bool Lead, bool Every>
    static void Fetch(const ResampleJob& job, F ru, F rv, F covered, DC* out, Fetched* f)
    {
        F fu = V::Floor(ru), fv = V::Floor(rv);
        f->ax = V::Sub(ru, fu);
        f->ay = V::Sub(rv, fv);
        f->out = out;
        fu = V::Min(V::Max(fu, V::Set(ZUB_TEXEL_LO)), V::Set(ZUB_TEXEL_HI));
        fv = V::Min(V::Max(fv, V::Set(ZUB_TEXEL_LO)), V::Set(ZUB_TEXEL_HI));
        const I x0 = V::ToInt(fu), y0 = V::ToInt(fv);
        const I c = V::AsI(covered);
        // The texels two tiles to the right, which the band reaches after
        // this tile's rows, are read into the cache meanwhile (once a row:
        // the first vector's reach the second's).
        if constexpr (Lead) {
            const int32_t xf = V::First(x0), yf = V::First(y0);
            if (xf >= 0 && xf < job.srcWidth && xf + 3 * ZUB_TILE <= job.srcWidth && yf >= 0 &&
                yf < job.srcHeight - 1) {
                const char* p = reinterpret_cast<const char*>(job.src + int64_t(yf) * job.srcRowBytes +
                                                              int64_t(xf + 2 * ZUB_TILE) * kTexelBytes);
                for (int64_t b = 0; b < ZUB_TILE * kTexelBytes; b += 64) {
                    _mm_prefetch(p + b, _MM_HINT_T0);
                    _mm_prefetch(p + job.srcRowBytes + b, _MM_HINT_T0);
                }
            }
        }
        if constexpr (kWords == 1) {
            if (V::template Window<Every>(job, x0, y0, c, f->words))
                return;
        }

        // Taps inside the source, of covered pixels: x0 and x0 + 1 against
        // 0 and the width, y0 and y0 + 1 against 0 and the height.
        const I inX[2] = {V::AndI(V::GtI(x0, V::SetI(-1)), V::GtI(V::SetI(job.srcWidth), x0)),
                          V::AndI(V::GtI(x0, V::SetI(-2)), V::GtI(V::SetI(job.srcWidth - 1), x0))};
        const I inY[2] = {V::AndI(V::AndI(V::GtI(y0, V::SetI(-1)), V::GtI(V::SetI(job.srcHeight), y0)), c),
                          V::AndI(V::AndI(V::GtI(y0, V::SetI(-2)), V::GtI(V::SetI(job.srcHeight - 1), y0)), c)};
        I valid[4];
        for (int k = 0; k < 4; ++k)
            valid[k] = V::AndI(inX[k & 1], inY[k >> 1]);
        if constexpr (!kFiniteTexels) {
            F w[4];
            Weights(f->ax, f->ay, w);
            for (int k = 0; k < 4; ++k)
                valid[k] = V::AndI(valid[k], V::AsI(V::Gt(w[k], V::Set(0.0f))));
        }
        V::template Gather<kWords>(job, x0, y0, valid, f->words);
    }

    // Second stage: the alpha-weighted taps, the division and the store.
    static void Finish(const Fetched& f, bool stream)
    {
        if constexpr (kFiniteTexels) {
            // Where every tap of every lane has alpha 0, every alpha weight
            // is 0 (or NaN where nothing is kept anyway): the alpha sum
            // stays at or below 1e-7 and every pixel comes out as zeros.
            const I alphaMask = V::SetI(kWords == 1 ? 0xff : 0xffff);
            const I w0 = f.words[0][0], w1 = f.words[1][0], w2 = f.words[2][0], w3 = f.words[3][0];
            if (V::All(V::EqI(V::AndI(V::OrI(V::OrI(w0, w1), V::OrI(w2, w3)), alphaMask), V::SetI(0)))) {
                V::Clear(f.out, kLanes * 4 * int(sizeof(DC)), stream);
                return;
            }
            if constexpr (kWords == 1) {
                // Opaque 8-bit texels read as alpha 1 exactly (255 times the
                // float nearest 1/255 rounds to 1), so each tap's alpha
                // weight is its bilinear weight itself.
                if (V::All(V::EqI(V::AndI(V::AndI(V::AndI(w0, w1), V::AndI(w2, w3)), alphaMask), alphaMask))) {
                    Resolve<true>(f, stream);
                    return;
                }
            }
        }
        Resolve<false>(f, stream);
    }

    template <bool Opaque>
    static void Resolve(const Fetched& f, bool stream)
    {
        F w[4];
        Weights(f.ax, f.ay, w);
        const F zero = V::Set(0.0f);
        F sa = zero, sr = zero, sg = zero, sb = zero;
        for (int k = 0; k < 4; ++k) {
            F t[4];
            Decode<!Opaque>(f.words[k], t);
            const F a = Opaque ? w[k] : V::Mul(w[k], t[0]);
            const F r = V::Mul(t[1], a), g = V::Mul(t[2], a), b = V::Mul(t[3], a);
            if (k == 0 && kFiniteTexels) {
                // +0 plus a product of weights and texels, none negative, is
                // that product.
                sa = a, sr = r, sg = g, sb = b;
            } else {
                sa = V::Add(sa, a);
                sr = V::Add(sr, r);
                sg = V::Add(sg, g);
                sb = V::Add(sb, b);
            }
        }
        // Opaque vectors keep every lane: all their taps lie in the source,
        // so the weights come from finite fractions and the alpha sum, their
        // sum, is about 1.
        const F ia = V::Div(V::Set(1.0f), sa);
        Store<Opaque>(f.out, stream, V::Gt(sa, V::Set(1.0e-7f)), sa, V::Mul(sr, ia), V::Mul(sg, ia), V::Mul(sb, ia));
    }

    // A candidate of the plan as the search uses it, every value in every
    // lane: its X coefficients and constants as stored, and its Y
    // coefficients times the row's Y, the very products the search forms
    // (made once per triangle and row).
    struct Candidate {
        F l1x, l1c, l2x, l2c, ux, uc, vx, vc;  // for the tile
        F l1b, l2b, ub, vb;                    // the Y coefficients, for the tile
        F l1y, l2y, uy, vy;                    // for the row
    };

    // Candidates a tile's vectors search; a tile whose plan keeps more is
    // searched the reference way.
    static constexpr int32_t kCandidates = 16;

    static void PrepareTile(const ResampleJob& job, const TilePlan& plan, Candidate* cand)
    {
        for (int32_t c = 0; c < plan.count; ++c) {
            const float* T = job.tri + int64_t(plan.list[c]) * ZUB_TRI;
            Candidate& k = cand[c];
            k.l1x = V::Set(T[0]);
            k.l1c = V::Set(T[2]);
            k.l2x = V::Set(T[3]);
            k.l2c = V::Set(T[5]);
            k.ux = V::Set(T[6]);
            k.uc = V::Set(T[8]);
            k.vx = V::Set(T[9]);
            k.vc = V::Set(T[11]);
            k.l1b = V::Set(T[1]);
            k.l2b = V::Set(T[4]);
            k.ub = V::Set(T[7]);
            k.vb = V::Set(T[10]);
        }
    }

    // The products T[1] Y ... in every lane: one rounding each, as the
    // scalar product.
    static void PrepareRow(int32_t count, float Y, Candidate* cand)
    {
        const F y = V::Set(Y);
        for (int32_t c = 0; c < count; ++c) {
            Candidate& k = cand[c];
            k.l1y = V::Mul(k.l1b, y);
            k.l2y = V::Mul(k.l2b, y);
            k.uy = V::Mul(k.ub, y);
            k.vy = V::Mul(k.vb, y);
        }
    }

    // zub_pick over the plan's candidates at the pixel centres X of a row,
    // every lane at once: the rest position of the winner, the first of the
    // ranked list that covers the centre, and whether there is one. Taken
    // from the last candidate to the first, each that covers a lane
    // replaces what the later ones left there.
    static F Pick(const Candidate* cand, int32_t count, F X, F* ru, F* rv)
    {
        const F eps = V::Set(-ZUB_EPS), one = V::Set(1.0f);
        auto test = [&](const Candidate& k, F* u, F* v) {
            const F l1 = V::Add(V::Add(V::Mul(k.l1x, X), k.l1y), k.l1c);
            const F l2 = V::Add(V::Add(V::Mul(k.l2x, X), k.l2y), k.l2c);
            const F l0 = V::Sub(V::Sub(one, l1), l2);
            *u = V::Add(V::Add(V::Mul(k.ux, X), k.uy), k.uc);
            *v = V::Add(V::Add(V::Mul(k.vx, X), k.vy), k.vc);
            return V::And(V::And(V::Ge(l0, eps), V::Ge(l1, eps)), V::Ge(l2, eps));
        };
        F covered = test(cand[count - 1], ru, rv);
        for (int32_t c = count - 2; c >= 0; --c) {
            F u, v;
            const F cov = test(cand[c], &u, &v);
            *ru = V::Select(cov, *ru, u);
            *rv = V::Select(cov, *rv, v);
            covered = V::Or(covered, cov);
        }
        return covered;
    }

    // How many vectors later a fetched vector is finished, and the ring of
    // vectors in between (a power of two above kLag).
    static constexpr int32_t kLag = 2;
    static constexpr int32_t kStages = 4;

    // The vectors of one tile (columns x0 to x0 + vectors * kLanes - 1 of
    // rows begin to end - 1), by the tile's plan. Each vector is fetched,
    // and finished kLag vectors later: vectors are independent, so the
    // processor overlaps the texel loads of the ones with the arithmetic of
    // the others.
    static void ShadeTile(const ResampleJob& job, const TilePlan& plan, int32_t x0, int32_t vectors, int32_t begin,
                          int32_t end, Candidate* cand, bool stream)
    {
        const F half = V::Set(0.5f);
        F X[kTileVectors];
        for (int32_t v = 0; v < vectors; ++v)
            X[v] = V::Add(V::ToFloat(V::AddI(V::SetI(x0 + v * kLanes), V::Iota())), half);
        if (plan.count == 0 && plan.owner < 0) {
            for (int32_t y = begin; y < end; ++y)
                std::memset(DestinationRow<D>(job, y) + int64_t(x0) * 4, 0, size_t(vectors) * kLanes * 4 * sizeof(DC));
            return;
        }
        const F every = V::Eq(half, half);
        if (plan.owner < 0)
            PrepareTile(job, plan, cand);
        Fetched stage[kStages];
        int32_t fetched = 0;
        for (int32_t y = begin; y < end; ++y) {
            DC* out = DestinationRow<D>(job, y) + int64_t(x0) * 4;
            const float Y = float(y) + 0.5f;
            if (plan.owner >= 0) {
                const float* B = job.tri + int64_t(plan.owner) * ZUB_TRI;
                const F b6 = V::Set(B[6]), b7y = V::Set(B[7] * Y), b8 = V::Set(B[8]);
                const F b9 = V::Set(B[9]), b10y = V::Set(B[10] * Y), b11 = V::Set(B[11]);
                auto owned = [&](auto lead, int32_t v) {
                    const F ru = V::Add(V::Add(V::Mul(b6, X[v]), b7y), b8);
                    const F rv = V::Add(V::Add(V::Mul(b9, X[v]), b10y), b11);
                    Fetch<decltype(lead)::value, true>(job, ru, rv, every, out + v * kLanes * 4,
                                                        &stage[fetched & (kStages - 1)]);
                    if (fetched >= kLag)
                        Finish(stage[(fetched - kLag) & (kStages - 1)], stream);
                    ++fetched;
                };
                owned(std::true_type(), 0);
                for (int32_t v = 1; v < vectors; ++v)
                    owned(std::false_type(), v);
                continue;
            }
            PrepareRow(plan.count, Y, cand);
            auto searched = [&](auto lead, int32_t v) {
                F ru = V::Set(0.0f), rv = ru;
                const F covered = Pick(cand, plan.count, X[v], &ru, &rv);
                Fetch<decltype(lead)::value, false>(job, ru, rv, covered, out + v * kLanes * 4,
                                                     &stage[fetched & (kStages - 1)]);
                if (fetched >= kLag)
                    Finish(stage[(fetched - kLag) & (kStages - 1)], stream);
                ++fetched;
            };
            searched(std::true_type(), 0);
            for (int32_t v = 1; v < vectors; ++v)
                searched(std::false_type(), v);
        }
        for (int32_t k = fetched > kLag ? fetched - kLag : 0; k < fetched; ++k)
            Finish(stage[k & (kStages - 1)], stream);
    }

    static void Band(const ResampleJob& job, int32_t band)
    {
        int32_t begin = 0, end = 0, drawn = 0;
        BandRows(job, band, &begin, &end, &drawn);
        const int32_t* tileStart = job.binStart + int64_t(band) * job.tilesX;
        int32_t scratch[kPlanCapacity];
        Candidate cand[kCandidates];
        // Every vector of a destination whose rows start 16-byte aligned
        // starts aligned: its pixels go straight to memory, not through the
        // caches, since the band will not read them again.
        const bool stream = ((reinterpret_cast<uintptr_t>(job.dst) | uintptr_t(job.dstRowBytes)) & 15) == 0;
        for (int32_t x0 = 0; drawn > 0 && x0 < job.columns; x0 += ZUB_TILE) {
            const int32_t xEnd = job.columns - x0 < ZUB_TILE ? job.columns : x0 + ZUB_TILE;
            const int32_t vectors = (xEnd - x0) / kLanes;
            int32_t xTail = x0;  // from here on the reference way
            if (vectors > 0) {
                const TilePlan plan = PlanTile(job, int32_t(int64_t(band) * job.tilesX + x0 / ZUB_TILE), x0,
                                               x0 + vectors * kLanes - 1, begin, begin + drawn - 1, scratch);
                // A bin too long to plan or a plan too long to prepare is
                // searched the reference way.
                if (plan.count <= kCandidates) {
                    ShadeTile(job, plan, x0, vectors, begin, begin + drawn, cand, stream);
                    xTail = x0 + vectors * kLanes;
                }
            }
            for (int32_t y = begin; y < begin + drawn; ++y) {
                DC* row = DestinationRow<D>(job, y);
                const float Y = float(y) + 0.5f;
                for (int32_t x = xTail; x < xEnd; ++x)
                    ShadePixel<S, D>(job, tileStart, x, Y, row + int64_t(x) * 4);
            }
        }
        if (stream)
            V::Fence();  // streamed stores are ordered before whatever tells others the band is done
        ClearBeyond<D>(job, begin, end, drawn);
    }
};

// The band of each depth pair for lane type V.
template <class V, class S>
ResampleBand VectorBandTo(int32_t dstBits)
{
    switch (dstBits) {
    case 8: return &VectorBand<V, S, Depth8>::Band;
    case 16: return &VectorBand<V, S, Depth16>::Band;
    default: return &VectorBand<V, S, Depth32>::Band;
    }
}

template <class V>
ResampleBand VectorBandFor(int32_t srcBits, int32_t dstBits)
{
    switch (srcBits) {
    case 8: return VectorBandTo<V, Depth8>(dstBits);
    case 16: return VectorBandTo<V, Depth16>(dstBits);
    default: return VectorBandTo<V, Depth32>(dstBits);
    }
}

} // namespace
} // namespace zub
