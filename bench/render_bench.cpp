// The CPU resampler on a 3840 x 2160 layer through a gently warped mesh of
// 2,000 triangles, beside OpenCV's cv::remap (bilinear, with the rest
// position of every output pixel as its map) and a plain memcpy of the same
// bytes: 8 bits per channel against CV_8UC4 and 32-bit floats against
// CV_32FC4, on one thread and on every core.
//
// Both sides run on threads that are already started: ours (and the copy)
// hand their 16-row bands to a pool that the benchmark starts once and
// keeps, remap splits the frame over OpenCV's own pool, set to as many
// threads. The sides are timed in turn, repetition after repetition, and
// each line reports how much faster or slower ours is than each (the median
// of the per-repetition ratios of its time over ours). Before any ratio is
// printed the two pictures must agree within 2 levels on every pixel both
// made opaque.
//
//   render_bench [--threads=1,0] [--depths=8,32] [--repetitions=15]
//
// Threads 0 means every core. Pin the process (taskset -c N) for a quiet
// one-thread figure.
#include <cstdio>

#if !defined(ZUB_HAVE_OPENCV)

int main()
{
    std::printf("render_bench: built without OpenCV (make bench installs it); nothing to compare\n");
    return 0;
}

#else

#include "bench/ratio_reporter.h"
#include "render/raster_setup.h"
#include "render/render_cpu.h"
#include "render/zub_raster.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using zub::ImageRef;
using zub::RasterSetup;

constexpr int32_t kWidth = 3840;
constexpr int32_t kHeight = 2160;
constexpr int32_t kCols = 40;  // 40 x 25 cells, two triangles each: 2,000
constexpr int32_t kRows = 25;
constexpr int32_t kBand = 16;
constexpr double kPixels = double(kWidth) * kHeight;

// Threads started once and kept for every call, so that neither side pays
// for starting them. The caller works too, and a call returns once every
// index has run: a worker that wakes late (on a busy machine) finds the
// call closed and goes back to sleep instead of holding it up.
class WarmPool {
public:
    explicit WarmPool(int32_t threads)
    {
        for (int32_t i = 1; i < threads; ++i)
            workers.emplace_back([this] { Serve(); });
    }

    ~WarmPool()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        for (std::thread& t : workers)
            t.join();
    }

    void Run(int32_t n, const std::function<void(int32_t)>& body)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            job = &body;
            count = n;
            next.store(0);
            finished.store(0);
            open = true;
            ++generation;
        }
        wake.notify_all();
        Work();
        while (finished.load() < n)
            std::this_thread::yield();
        std::unique_lock<std::mutex> lock(mutex);
        open = false;
        left.wait(lock, [this] { return inside == 0; });
    }

    zub::ParallelFor AsParallelFor()
    {
        return [this](int32_t n, const std::function<void(int32_t)>& body) { Run(n, body); };
    }

private:
    void Work()
    {
        for (int32_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
            (*job)(i);
            finished.fetch_add(1);
        }
    }

    void Serve()
    {
        uint64_t seen = 0;
        for (;;) {
            // Stay awake a moment for a call that follows at once; not
            // longer, or the pool would take cores from the other side's
            // turn.
            for (int spin = 0; spin < 200 && generation.load() == seen; ++spin)
                std::this_thread::yield();
            {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [&] { return stopping || generation.load() != seen; });
                if (stopping)
                    return;
                seen = generation.load();
                if (!open)
                    continue;
                ++inside;
            }
            Work();
            std::lock_guard<std::mutex> lock(mutex);
            if (--inside == 0)
                left.notify_one();
        }
    }

    std::vector<std::thread> workers;
    std::mutex mutex;
    std::condition_variable wake, left;
    const std::function<void(int32_t)>* job = nullptr;
    int32_t count = 0;
    std::atomic<int32_t> next{0}, finished{0};
    int32_t inside = 0;  // workers in the open call
    bool open = false;
    std::atomic<uint64_t> generation{0};
    bool stopping = false;
};

// The warp: every vertex moves by a smooth offset of up to 12 pixels.
double WarpX(double x, double y) { return x + 12.0 * std::sin(y * 0.004 + x * 0.001); }
double WarpY(double x, double y) { return y + 12.0 * std::cos(x * 0.003 - y * 0.002); }

RasterSetup MakeSetup()
{
    // The mesh covers the layer a little beyond its edges.
    std::vector<float> rest;
    std::vector<double> posed;
    std::vector<int32_t> triangles;
    const double cw = (kWidth + 40.0) / kCols, ch = (kHeight + 40.0) / kRows;
    for (int32_t j = 0; j <= kRows; ++j)
        for (int32_t i = 0; i <= kCols; ++i) {
            const double x = -20.0 + i * cw, y = -20.0 + j * ch;
            rest.insert(rest.end(), {float(x), float(y)});
            posed.insert(posed.end(), {WarpX(x, y), WarpY(x, y)});
        }
    for (int32_t j = 0; j < kRows; ++j)
        for (int32_t i = 0; i < kCols; ++i) {
            const int32_t a = j * (kCols + 1) + i, b = a + 1, c = a + kCols + 1, d = c + 1;
            triangles.insert(triangles.end(), {a, b, c, b, d, c});
        }
    RasterSetup setup;
    zub::BuildRasterSetupFromMesh({rest, triangles, posed}, {}, 0, 0, {0, 0, kWidth, kHeight},
                                  zub::kMovingPartsInFront, setup);
    return setup;
}

// A layer of smooth colours (a few levels per pixel at most, so that
// remap's 1/32-pixel weights stay within a level of ours) with transparent
// squares that the alpha weighting has to keep from darkening the edges.
template <class T>
std::vector<T> MakeLayer(float one)
{
    std::vector<T> px(size_t(kWidth) * kHeight * 4);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            T* p = px.data() + (size_t(y) * kWidth + size_t(x)) * 4;
            const double r = 0.5 + 0.49 * std::sin(x * 0.02 + y * 0.013);
            const double g = 0.5 + 0.49 * std::sin(x * 0.011 - y * 0.023 + 1.0);
            const double b = 0.5 + 0.49 * std::cos((x + y) * 0.017);
            const double a = (x / 64 + y / 64) % 5 == 0 ? 0.0 : 1.0;
            const double v[4] = {a, r, g, b};
            for (int k = 0; k < 4; ++k)
                p[k] = one == 1.0f ? T(v[k]) : T(std::floor(v[k] * one + 0.5));
        }
    return px;
}

// The rest position of every output pixel centre, from the shared pick:
// the map cv::remap follows (-1 where no triangle covers the pixel).
void MakeMaps(const RasterSetup& s, std::vector<float>& mapX, std::vector<float>& mapY)
{
    mapX.assign(size_t(kWidth) * kHeight, -1.0f);
    mapY.assign(size_t(kWidth) * kHeight, -1.0f);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            const size_t tile = size_t(y / 16) * size_t(s.tilesX) + size_t(x / 16);
            float u = 0, v = 0;
            if (zub_pick(s.tri.data(), s.binList.data(), s.binStart[tile], s.binStart[tile + 1], float(x) + 0.5f,
                         float(y) + 0.5f, &u, &v) >= 0) {
                mapX[size_t(y) * kWidth + size_t(x)] = u;
                mapY[size_t(y) * kWidth + size_t(x)] = v;
            }
        }
}

double Seconds(const std::function<void()>& f)
{
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Largest channel difference, in levels, over pixels opaque in both.
template <class T>
bool PicturesAgree(const std::vector<T>& ours, const std::vector<T>& theirs, float one, const char* what)
{
    double worst = 0.0;
    size_t opaque = 0;
    for (size_t i = 0; i < ours.size(); i += 4) {
        if (double(ours[i]) != one || double(theirs[i]) != one)
            continue;
        ++opaque;
        for (size_t k = 1; k < 4; ++k)
            worst = std::max(worst, std::fabs(double(ours[i + k]) - double(theirs[i + k])) * 255.0 / one);
    }
    const bool agree = opaque > size_t(kPixels / 2) && worst <= 2.0;
    std::printf("%s pictures: %zu opaque pixels, largest difference %.2f levels: %s\n", what, opaque, worst,
                agree ? "agree" : "DISAGREE");
    return agree;
}

struct Line {
    int32_t threads;
    int32_t bits;
    double ours, remap, copy;  // megapixels per second, medians
    double remapRatio, copyRatio;  // their times over ours
};

std::vector<int32_t> ParseList(const std::string& text)
{
    std::vector<int32_t> out;
    size_t at = 0;
    while (at <= text.size()) {
        const size_t comma = std::min(text.find(',', at), text.size());
        out.push_back(std::atoi(text.substr(at, comma - at).c_str()));
        at = comma + 1;
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<int32_t> threadCounts = {1, 0}, depths = {8, 32};
    int32_t repetitions = 15;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--threads=", 0) == 0)
            threadCounts = ParseList(arg.substr(10));
        else if (arg.rfind("--depths=", 0) == 0)
            depths = ParseList(arg.substr(9));
        else if (arg.rfind("--repetitions=", 0) == 0)
            repetitions = std::max(5, std::atoi(arg.c_str() + 14));
        else
            std::printf("render_bench: ignoring %s\n", arg.c_str());
    }
    const RasterSetup setup = MakeSetup();
    std::vector<float> mapXv, mapYv;
    MakeMaps(setup, mapXv, mapYv);
    const cv::Mat mapX(kHeight, kWidth, CV_32FC1, mapXv.data()), mapY(kHeight, kWidth, CV_32FC1, mapYv.data());

    const std::vector<uint8_t> layer8 = MakeLayer<uint8_t>(255.0f);
    const std::vector<float> layer32 = MakeLayer<float>(1.0f);
    std::vector<uint8_t> ours8(layer8.size()), theirs8(layer8.size()), copy8(layer8.size());
    std::vector<float> ours32(layer32.size()), theirs32(layer32.size()), copy32(layer32.size());

    std::vector<Line> lines;
    bool agree = true;
    for (int32_t bits : depths) {
        if (bits != 8 && bits != 32)
            continue;
        const bool eight = bits == 8;
        const int32_t pixelBytes = eight ? 4 : 16;
        void* src = eight ? (void*)layer8.data() : (void*)layer32.data();
        void* dst = eight ? (void*)ours8.data() : (void*)ours32.data();
        void* remapped = eight ? (void*)theirs8.data() : (void*)theirs32.data();
        void* copied = eight ? (void*)copy8.data() : (void*)copy32.data();
        const int type = eight ? CV_8UC4 : CV_32FC4;
        const cv::Mat srcMat(kHeight, kWidth, type, src), dstMat(kHeight, kWidth, type, remapped);
        const ImageRef srcRef{src, kWidth, kHeight, int64_t(kWidth) * pixelBytes, bits};
        const ImageRef dstRef{dst, kWidth, kHeight, int64_t(kWidth) * pixelBytes, bits};
        const int32_t bands = (kHeight + kBand - 1) / kBand;
        const size_t bandBytes = size_t(kWidth) * pixelBytes * kBand;
        bool checked = false;

        for (int32_t requested : threadCounts) {
            const int32_t threads =
                requested > 0 ? requested : int32_t(std::max(1u, std::thread::hardware_concurrency()));
            WarmPool pool(threads);
            cv::setNumThreads(threads);
            const zub::ParallelFor pf = pool.AsParallelFor();
            auto ours = [&] { zub::RenderMeshCPU(setup, srcRef, dstRef, pf); };
            cv::Mat out = dstMat;
            auto remap = [&] {
                cv::remap(srcMat, out, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar());
            };
            auto copy = [&] {
                pool.Run(bands, [&](int32_t k) {
                    const size_t first = size_t(k) * bandBytes;
                    const size_t bytes = std::min(bandBytes, size_t(kPixels) * pixelBytes - first);
                    std::memcpy(static_cast<char*>(copied) + first, static_cast<const char*>(src) + first, bytes);
                });
            };
            // A warm-up run of each, which the check reads.
            ours();
            remap();
            copy();
            if (!checked)
                agree = (eight ? PicturesAgree(ours8, theirs8, 255.0f, "8-bit")
                               : PicturesAgree(ours32, theirs32, 1.0f, "32-bit")) &&
                        agree;
            checked = true;
            std::vector<double> tOurs, tRemap, tCopy, remapRatio, copyRatio;
            for (int32_t r = 0; r < repetitions; ++r) {
                // Alternate who goes first, so neither always finds the
                // caches the other left.
                double a = 0, b = 0;
                if (r % 2 == 0) {
                    a = Seconds(ours);
                    b = Seconds(remap);
                } else {
                    b = Seconds(remap);
                    a = Seconds(ours);
                }
                const double c = Seconds(copy);
                tOurs.push_back(a);
                tRemap.push_back(b);
                tCopy.push_back(c);
                remapRatio.push_back(b / a);
                copyRatio.push_back(c / a);
            }
            const double mp = kPixels / 1e6;
            lines.push_back({threads, bits, mp / zub::Median(tOurs), mp / zub::Median(tRemap),
                             mp / zub::Median(tCopy), zub::Median(remapRatio), zub::Median(copyRatio)});
        }
    }
    if (!agree) {
        std::printf("render_bench: the pictures disagree; no ratio is printed\n");
        return 1;
    }
    std::printf("\n%-8s %-6s %11s %11s %12s %14s %15s\n", "threads", "depth", "ours MP/s", "remap MP/s",
                "memcpy MP/s", "ours vs remap", "ours vs memcpy");
    for (const Line& l : lines)
        std::printf("%-8d %-6d %11.1f %11.1f %12.1f %14s %15s\n", l.threads, l.bits, l.ours, l.remap, l.copy,
                    zub::Compared(l.remapRatio).c_str(), zub::Compared(l.copyRatio).c_str());
    std::printf("ours vs remap, ours vs memcpy: ours is that much faster or slower than the other (the median "
                "over %d interleaved repetitions of its time over ours)\n",
                repetitions);
    return 0;
}

#endif
