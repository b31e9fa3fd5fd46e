// The CPU resampler on a 3840 x 2160 8-bit layer through a gently warped mesh
// of 2,000 triangles, on one thread and on every core, in megapixels per
// second; beside it, on the same frame and the same threads, OpenCV's
// cv::remap (bilinear, with the per-pixel map of the same warp worked out
// beforehand) and a plain memcpy of the same bytes. After the runs a table
// gives the ratios.
#include "bench/ratio_reporter.h"
#include "render/parallel_for.h"
#include "render/raster_setup.h"
#include "render/render_cpu.h"

#include <benchmark/benchmark.h>

#if defined(ZUB_HAVE_OPENCV)
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

#include <cmath>
#include <cstdio>
#include <cstring>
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
constexpr double kPixels = double(kWidth) * kHeight;

// The warp: every vertex moves by a smooth offset of up to 12 pixels.
double WarpX(double x, double y) { return x + 12.0 * std::sin(y * 0.004 + x * 0.001); }
double WarpY(double x, double y) { return y + 12.0 * std::cos(x * 0.003 - y * 0.002); }

struct Frame {
    std::vector<uint8_t> src, dst;
    ImageRef srcRef, dstRef;
    RasterSetup setup;
#if defined(ZUB_HAVE_OPENCV)
    cv::Mat srcMat, dstMat, mapX, mapY;
#endif
};

Frame& TheFrame()
{
    static Frame* frame = [] {
        auto* f = new Frame;
        const size_t bytes = size_t(kWidth) * kHeight * 4;
        f->src.resize(bytes);
        f->dst.resize(bytes);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                uint8_t* p = f->src.data() + (size_t(y) * kWidth + size_t(x)) * 4;
                p[0] = uint8_t(255 - ((x / 64 + y / 64) % 5 == 0 ? 255 : 0));
                p[1] = uint8_t(x);
                p[2] = uint8_t(y);
                p[3] = uint8_t(x ^ y);
            }
        f->srcRef = {f->src.data(), kWidth, kHeight, int64_t(kWidth) * 4, 8};
        f->dstRef = {f->dst.data(), kWidth, kHeight, int64_t(kWidth) * 4, 8};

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
        zub::BuildRasterSetupFromMesh({rest, triangles, posed}, {}, 0, 0, {0, 0, kWidth, kHeight},
                                      zub::kMovingPartsInFront, f->setup);

#if defined(ZUB_HAVE_OPENCV)
        // The same warp as a per-pixel map (its inverse is what remap wants):
        // the rest position of every output pixel centre, from our own pick.
        f->srcMat = cv::Mat(kHeight, kWidth, CV_8UC4, f->src.data());
        f->dstMat = cv::Mat(kHeight, kWidth, CV_8UC4);
        f->mapX = cv::Mat(kHeight, kWidth, CV_32FC1, cv::Scalar(-1.0f));
        f->mapY = cv::Mat(kHeight, kWidth, CV_32FC1, cv::Scalar(-1.0f));
        std::vector<float> bgra(size_t(kWidth) * kHeight * 4);
        for (size_t i = 0; i < bgra.size(); i += 4)
            bgra[i + 3] = 1.0f;  // opaque, so the map is the rest position itself
        // Reading the rest position back: shade a source whose texels hold
        // their own coordinates.
        std::vector<float> coords(size_t(kWidth) * kHeight * 4);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                float* p = coords.data() + (size_t(y) * kWidth + size_t(x)) * 4;
                p[0] = float(x);
                p[1] = float(y);
                p[3] = 1.0f;
            }
        zub::RenderMeshBGRA(f->setup, coords.data(), kWidth, kWidth, kHeight, bgra.data(), kWidth,
                            zub::ThreadParallelFor(0));
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                const float* p = bgra.data() + (size_t(y) * kWidth + size_t(x)) * 4;
                f->mapX.at<float>(y, x) = p[3] > 0.0f ? p[0] : -1.0f;
                f->mapY.at<float>(y, x) = p[3] > 0.0f ? p[1] : -1.0f;
            }
#endif
        return f;
    }();
    return *frame;
}

int32_t Threads(const benchmark::State& state)
{
    return state.range(0) == 0 ? int32_t(std::max(1u, std::thread::hardware_concurrency())) : int32_t(state.range(0));
}

void Report(benchmark::State& state)
{
    state.counters["MP/s"] = benchmark::Counter(kPixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["threads"] = Threads(state);
}

void BM_RenderMeshCPU(benchmark::State& state)
{
    Frame& f = TheFrame();
    const zub::ParallelFor pf = zub::ThreadParallelFor(int32_t(state.range(0)));
    for (auto _ : state) {
        zub::RenderMeshCPU(f.setup, f.srcRef, f.dstRef, pf);
        benchmark::ClobberMemory();
    }
    Report(state);
}

void BM_Memcpy(benchmark::State& state)
{
    Frame& f = TheFrame();
    const zub::ParallelFor pf = zub::ThreadParallelFor(int32_t(state.range(0)));
    const size_t rowBytes = size_t(kWidth) * 4;
    // The same bands as the renderer: 16 rows each.
    const int32_t bands = (kHeight + 15) / 16;
    for (auto _ : state) {
        pf(bands, [&](int32_t k) {
            const size_t first = size_t(k) * 16, rows = std::min<size_t>(16, size_t(kHeight) - first);
            std::memcpy(f.dst.data() + first * rowBytes, f.src.data() + first * rowBytes, rows * rowBytes);
        });
        benchmark::ClobberMemory();
    }
    Report(state);
}

#if defined(ZUB_HAVE_OPENCV)
void BM_CvRemap(benchmark::State& state)
{
    Frame& f = TheFrame();
    const int before = cv::getNumThreads();
    cv::setNumThreads(Threads(state));
    for (auto _ : state) {
        cv::remap(f.srcMat, f.dstMat, f.mapX, f.mapY, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar());
        benchmark::ClobberMemory();
    }
    cv::setNumThreads(before);
    Report(state);
}
#endif

// Argument: threads (0: every core).
BENCHMARK(BM_RenderMeshCPU)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
#if defined(ZUB_HAVE_OPENCV)
BENCHMARK(BM_CvRemap)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif
BENCHMARK(BM_Memcpy)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    zub::RatioReporter reporter;
    if (!zub::RunBenchmarks(argc, argv, reporter))
        return 1;

    std::printf("\n%-10s %10s %12s %12s %12s %14s\n", "threads", "ours MP/s", "remap MP/s", "memcpy MP/s",
                "remap/ours", "memcpy/ours");
    for (const char* arg : {"/1", "/0"}) {
        auto rate = [&](const char* name) {
            return kPixels / 1e6 / (reporter.TimeOf(std::string(name) + arg + "/real_time") / 1e3);  // times in ms
        };
        const double ours = rate("BM_RenderMeshCPU"), remap = rate("BM_CvRemap"), copy = rate("BM_Memcpy");
        std::printf("%-10s %10.1f %12.1f %12.1f %12.2f %14.2f\n", arg[1] == '1' ? "one" : "all cores", ours, remap,
                    copy, remap / ours, copy / ours);
    }
    std::printf("ratios: their megapixels per second over ours (above 1: they are faster)\n");
    return 0;
}
