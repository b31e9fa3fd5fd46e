// demo_clip: the main job end to end on a made-up layer, as `make demo` shows it.
//
//   demo_clip [output folder]      (default build/demo)
//
// Draws a banner with two striped ribbons in memory, traces its mesh with the
// editor's default Auto Trace settings, binds a chain of pins down each
// ribbon, stores the rig as bytes and prepares it from them as the render
// path does. Then it moves the layer across a composition (a swing to the
// right and a stop) and renders every frame as the pre-render and render
// commands would: the sliding motion window of the current time, the pose,
// the output and input rectangles, the raster setup and the CPU resampler,
// with Show Rig on for a second copy of every sixth frame. The stand-in
// host's share (placing the layer's output in the composition by its
// transform, over a checkerboard) is done here too. Writes binary PPM files
// and prints a short summary. No input files; the same run gives the same
// bytes.
#include "deform/rig_runtime_cache.h"
#include "mesh/auto_trace.h"
#include "mesh/mesh_query.h"
#include "render/geometry.h"
#include "render/parallel_for.h"
#include "render/raster_setup.h"
#include "render/render_cpu.h"
#include "render/rig_overlay.h"
#include "rig/rig_format.h"
#include "sim/time_windows.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

namespace {

using namespace zub;

constexpr int32_t kLayerW = 360, kLayerH = 240;
constexpr int32_t kCompW = 640, kCompH = 360;
constexpr double kFps = 30.0;
constexpr int32_t kFrames = 90;
constexpr int32_t kSheetEvery = 6;   // contact sheet and Show Rig copies
constexpr int32_t kSheetColumns = 5;
constexpr double kMoveStart = 0.2, kMoveEnd = 1.3;  // seconds
constexpr double kRibbonX[2] = {105.0, 255.0};
constexpr double kPinY[5] = {60.0, 100.0, 140.0, 180.0, 215.0};

// 8-bit A, R, G, B pixels, straight alpha, as the host hands them over.
struct Image {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> argb;

    Image(int32_t w, int32_t h) : width(w), height(h), argb(size_t(w) * size_t(h) * 4, 0) {}
    ImageRef Ref() { return {argb.data(), width, height, int64_t(width) * 4, 8}; }
};

double RoundedBoxDistance(double x, double y, double cx, double cy, double hw, double hh, double r)
{
    const double qx = std::fabs(x - cx) - (hw - r), qy = std::fabs(y - cy) - (hh - r);
    return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - r;
}

// A vertical capsule from (x0, y0) to (x0, y1) of radius r.
double CapsuleDistance(double x, double y, double x0, double y0, double y1, double r)
{
    return std::hypot(x - x0, y - std::clamp(y, y0, y1)) - r;
}

// A navy banner with a gold band, and two ribbons hanging from it in red and
// cream bands, so that any bend shows; edges anti-aliased over about a pixel.
Image MakeLayer()
{
    Image img(kLayerW, kLayerH);
    for (int32_t j = 0; j < kLayerH; ++j)
        for (int32_t i = 0; i < kLayerW; ++i) {
            const double x = i + 0.5, y = j + 0.5;
            const double ab = std::clamp(0.5 - RoundedBoxDistance(x, y, 180, 45, 150, 25, 12), 0.0, 1.0);
            double ar = 0.0;
            for (double rx : kRibbonX)
                ar = std::max(ar, std::clamp(0.5 - CapsuleDistance(x, y, rx, 60, 212, 16), 0.0, 1.0));
            const bool gold = std::fabs(y - 45) < 6;
            const double banner[3] = {gold ? 235.0 : 30.0, gold ? 185.0 : 50.0, gold ? 40.0 : 125.0};
            const bool red = int(y / 18) % 2 == 0;
            const double ribbon[3] = {red ? 205.0 : 245.0, red ? 35.0 : 235.0, red ? 50.0 : 210.0};
            // The banner over the ribbons, straight alpha.
            const double a = ab + ar * (1.0 - ab);
            uint8_t* p = &img.argb[(size_t(j) * kLayerW + i) * 4];
            p[0] = uint8_t(std::lround(a * 255.0));
            for (int k = 0; k < 3 && a > 0.0; ++k)
                p[1 + k] = uint8_t(std::lround((banner[k] * ab + ribbon[k] * ar * (1.0 - ab)) / a));
        }
    return img;
}

// The rig the editor would store: Auto Trace with its defaults, a chain of
// pins down the middle of each ribbon from the banner to the tip, and three
// anchors along the banner.
bool MakeRig(const Image& layer, Rig& rig)
{
    AlphaGrid grid{layer.width, layer.height, {}};
    for (size_t k = 0; k < layer.argb.size(); k += 4)
        grid.alpha.push_back(layer.argb[k]);
    const MeshSettings settings;  // 100 triangles, Expansion 3, threshold 1, detail 0.5
    BuiltMesh mesh;
    std::string message;
    if (!TraceLayerMesh(grid, settings, mesh, &message)) {
        std::fprintf(stderr, "demo_clip: Auto Trace failed: %s\n", message.c_str());
        return false;
    }
    rig.layerWidth = layer.width;
    rig.layerHeight = layer.height;
    rig.targetTriangles = settings.targetTriangles;
    rig.expansion = float(settings.expansion);
    rig.outlineDetail = float(settings.detail);
    rig.vertices = mesh.vertices;  // one grid cell is one layer pixel
    rig.triangles = mesh.triangles;
    // Binds the points as one chain, root first, as the editor's rig does.
    auto addChain = [&](const std::vector<Vec2>& points) {
        RigChain chain{int32_t(rig.pins.size()), 0};
        for (const Vec2& p : points) {
            float b[3];
            const int32_t t = LocatePointInMesh(rig.vertices, rig.triangles, p.x, p.y, b);
            if (t < 0)
                continue;  // off the mesh: the editor leaves such a pin out
            rig.pins.push_back({float(p.x), float(p.y), t, b[0], b[1], b[2]});
            ++chain.pinCount;
        }
        if (chain.pinCount > 0)
            rig.chains.push_back(chain);
    };
    for (double x : kRibbonX) {
        std::vector<Vec2> points;
        for (double y : kPinY)
            points.push_back({x, y});
        addChain(points);
    }
    for (double x : {40.0, 180.0, 320.0})
        addChain({{x, 45.0}});  // anchors keep the banner itself stiff
    return true;
}

// The layer's transform into the composition at `seconds`: its anchor (the
// banner's top centre) travels right on an arc, easing in and out, with a
// tilt one way and back; then it holds still.
Affine3 LayerToComp(double seconds)
{
    const double u = std::clamp((seconds - kMoveStart) / (kMoveEnd - kMoveStart), 0.0, 1.0);
    const double s = u * u * (3.0 - 2.0 * u);
    const double px = 190.0 + 260.0 * s, py = 70.0 - 30.0 * std::sin(std::numbers::pi * s);
    const double angle = 0.15 * std::sin(2.0 * std::numbers::pi * s);
    const double c = std::cos(angle), n = std::sin(angle);
    const double ax = 180.0, ay = 20.0;
    Affine3 m;
    m.m00 = c, m.m01 = -n, m.m10 = n, m.m11 = c;
    m.tx = px - (c * ax - n * ay);
    m.ty = py - (n * ax + c * ay);
    return m;
}

// The sliding window that ends at `seconds`, with the layer's transform at
// each of its frames (frames before time 0 take the transform at 0).
MotionWindow SlidingMotion(double seconds, double history)
{
    const double fd = 1.0 / kFps;
    const SlidingWindow sw = ComputeSlidingWindow(seconds, fd, history, kSlidingFrameCap);
    MotionWindow w;
    w.fps = kFps;
    w.startTime = double(sw.firstFrame) * fd;
    w.subFrame = sw.fraction;
    w.secondRunStart = sw.secondRunWeight > 0.0 ? int32_t(sw.secondRunStart - sw.firstFrame) : 0;
    w.secondRunWeight = sw.secondRunWeight;
    for (int64_t f = sw.firstFrame; f <= sw.currentFrame; ++f)
        w.frames.push_back(LayerToComp(std::max(double(f) * fd, 0.0)));
    return w;
}

IRect Intersect(const IRect& a, const IRect& b)
{
    const IRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                  std::min(a.bottom, b.bottom)};
    return r.left < r.right && r.top < r.bottom ? r : IRect{};
}

// The host's share: the effect's output (layer pixels of `rect`) placed in
// the composition by the layer's transform and laid over a checkerboard.
// The transform is affine, so the resampler does it with a two-triangle mesh
// whose rest corners are the output's and whose posed corners are where they
// land in the composition. Returns R, G, B bytes.
std::vector<uint8_t> PlaceInComp(Image& effectOut, const IRect& rect, const Affine3& m, const ParallelFor& pf)
{
    const float l = float(rect.left), t = float(rect.top), r = float(rect.right), b = float(rect.bottom);
    const std::vector<float> rest = {l, t, r, t, r, b, l, b};
    const std::vector<int32_t> triangles = {0, 1, 2, 0, 2, 3};
    std::vector<double> posed;
    for (size_t k = 0; k < rest.size(); k += 2) {
        posed.push_back(m.m00 * rest[k] + m.m01 * rest[k + 1] + m.tx);
        posed.push_back(m.m10 * rest[k] + m.m11 * rest[k + 1] + m.ty);
    }
    Image layer(kCompW, kCompH);
    RasterSetup setup;
    if (RectWidth(rect) > 0 && RectHeight(rect) > 0 &&
        BuildRasterSetupFromMesh({rest, triangles, posed}, Affine2{}, rect.left, rect.top, {0, 0, kCompW, kCompH},
                                 kMovingPartsInFront, setup))
        RenderMeshCPU(setup, effectOut.Ref(), layer.Ref(), pf);

    std::vector<uint8_t> rgb(size_t(kCompW) * kCompH * 3);
    for (int32_t j = 0; j < kCompH; ++j)
        for (int32_t i = 0; i < kCompW; ++i) {
            const size_t k = size_t(j) * kCompW + i;
            const double a = layer.argb[k * 4] / 255.0;
            const double grey = ((i / 16 + j / 16) % 2) ? 205.0 : 235.0;
            for (int c = 0; c < 3; ++c)
                rgb[k * 3 + c] = uint8_t(std::lround(layer.argb[k * 4 + 1 + c] * a + grey * (1.0 - a)));
        }
    return rgb;
}

bool WritePpm(const std::filesystem::path& path, int32_t w, int32_t h, const std::vector<uint8_t>& rgb)
{
    FILE* f = std::fopen(path.string().c_str(), "wb");
    if (!f)
        return false;
    std::fprintf(f, "P6\n%d %d\n255\n", w, h);
    const bool ok = std::fwrite(rgb.data(), 1, rgb.size(), f) == rgb.size();
    return std::fclose(f) == 0 && ok;
}

std::string Numbered(const char* stem, int32_t k)
{
    char name[32];
    std::snprintf(name, sizeof name, "%s_%03d.ppm", stem, k);
    return name;
}

} // namespace

int main(int argc, char** argv)
{
    const std::filesystem::path folder = argc > 1 ? argv[1] : "build/demo";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        std::fprintf(stderr, "demo_clip: cannot create %s: %s\n", folder.string().c_str(), ec.message().c_str());
        return 1;
    }

    Image layer = MakeLayer();
    Rig rig;
    if (!MakeRig(layer, rig))
        return 1;
    // The render path only ever sees the stored bytes.
    const std::vector<uint8_t> bytes = EncodeRig(rig);
    const std::shared_ptr<const RigRuntime> runtime = AcquireRigRuntimeFromBytes(bytes.data(), bytes.size());
    if (!runtime || !runtime->ready) {
        std::fprintf(stderr, "demo_clip: the rig is not usable: %s\n", runtime ? runtime->error.c_str() : "damaged");
        return 1;
    }

    const Dynamics dynamics;  // a newly applied effect's settings
    const double history = dynamics.SettleSeconds();
    const ParallelFor pf = ThreadParallelFor(0);
    // A plain layer at full resolution: output pixels are layer pixels, and
    // the host asks for everything that may reach the composition.
    const Affine2 toOutput{};
    const IRect request{-kLayerW, -kLayerH, 2 * kLayerW, 2 * kLayerH};
    const IRect layerRect{0, 0, kLayerW, kLayerH};

    const int32_t cellW = kCompW / 2, cellH = kCompH / 2;
    const int32_t cells = (kFrames + kSheetEvery - 1) / kSheetEvery;
    const int32_t sheetW = cellW * kSheetColumns, sheetH = cellH * ((cells + kSheetColumns - 1) / kSheetColumns);
    std::vector<uint8_t> sheet(size_t(sheetW) * sheetH * 3, 255);

    double maxLag = 0.0, lastLag = 0.0;
    int32_t maxLagFrame = 0;
    for (int32_t k = 0; k < kFrames; ++k) {
        const double now = double(k) / kFps;

        // Pre-render: motion window, pose, output and input rectangles.
        const MotionWindow window = SlidingMotion(now, history);
        MeshPose pose;
        if (!runtime->PoseFrame(dynamics, window, 1.0, pose, nullptr))
            runtime->RestPose(pose);
        const IRect result = Intersect(TransformedBounds(pose.vertices, toOutput), request);
        const IRect need = RectWidth(result) > 0 ? InputRectForOutput(*runtime, pose.vertices, toOutput, result) : IRect{};
        const IRect inputRect = Intersect(need, layerRect);

        // Render: the input as the host checks it out, resampled on the CPU.
        ImageRef input;
        if (RectWidth(inputRect) > 0)
            input = {&layer.argb[(size_t(inputRect.top) * kLayerW + inputRect.left) * 4], int32_t(RectWidth(inputRect)),
                     int32_t(RectHeight(inputRect)), int64_t(kLayerW) * 4, 8};
        Image out(int32_t(RectWidth(result)), int32_t(RectHeight(result)));
        RasterSetup setup;
        if (BuildRasterSetup(*runtime, pose.vertices, toOutput, inputRect.left, inputRect.top, result,
                             kMovingPartsInFront, setup))
            RenderMeshCPU(setup, input, out.Ref(), pf);

        const Affine3 m = LayerToComp(now);
        const std::vector<uint8_t> frame = PlaceInComp(out, result, m, pf);
        bool written = WritePpm(folder / Numbered("frame", k), kCompW, kCompH, frame);
        if (k % kSheetEvery == 0) {
            Image shown = out;  // Show Rig: the overlay drawn after the resample
            DrawRigOverlay(*runtime, pose, toOutput, result.left, result.top, shown.Ref());
            written = written && WritePpm(folder / Numbered("rig", k), kCompW, kCompH, PlaceInComp(shown, result, m, pf));
            // Half size, each sheet pixel the mean of four.
            const int32_t c = k / kSheetEvery, x0 = (c % kSheetColumns) * cellW, y0 = (c / kSheetColumns) * cellH;
            for (int32_t j = 0; j < cellH; ++j)
                for (int32_t i = 0; i < cellW; ++i)
                    for (int ch = 0; ch < 3; ++ch) {
                        auto at = [&](int32_t x, int32_t y) { return int(frame[(size_t(y) * kCompW + x) * 3 + ch]); };
                        const int sum = at(2 * i, 2 * j) + at(2 * i + 1, 2 * j) + at(2 * i, 2 * j + 1) +
                                        at(2 * i + 1, 2 * j + 1);
                        sheet[(size_t(y0 + j) * sheetW + x0 + i) * 3 + ch] = uint8_t((sum + 2) / 4);
                    }
        }
        if (!written) {
            std::fprintf(stderr, "demo_clip: cannot write frame %d into %s\n", k, folder.string().c_str());
            return 1;
        }

        // How far the chain tips hang away from where the layer holds them.
        double lag = 0.0;
        for (const RigChain& c : runtime->rig.chains) {
            const RigPin& tip = runtime->rig.pins[size_t(c.firstPin + c.pinCount - 1)];
            const Vec2 d = pose.pins[size_t(c.firstPin + c.pinCount - 1)] - Vec2{tip.x, tip.y};
            lag = std::max(lag, std::hypot(d.x, d.y));
        }
        if (lag > maxLag)
            maxLag = lag, maxLagFrame = k;
        lastLag = lag;
    }
    if (!WritePpm(folder / "contact_sheet.ppm", sheetW, sheetH, sheet)) {
        std::fprintf(stderr, "demo_clip: cannot write the contact sheet into %s\n", folder.string().c_str());
        return 1;
    }

    std::printf("Demo clip: a %d x %d layer (banner and two ribbons) in a %d x %d composition\n", kLayerW, kLayerH,
                kCompW, kCompH);
    std::printf("  mesh     %zu triangles, %zu vertices (Auto Trace: 100 triangles, Expansion 3, detail 0.5)\n",
                rig.triangles.size() / 3, rig.vertices.size() / 2);
    int32_t swinging = 0, anchors = 0;
    for (const RigChain& c : rig.chains)
        (c.pinCount >= 2 ? swinging : anchors) += 1;
    std::printf("  rig      %d chains and %d anchors, %zu pins, %zu bytes\n", swinging, anchors, rig.pins.size(),
                bytes.size());
    std::printf("  motion   %d frames at %g fps: moves %.2f s to %.2f s, then holds (settle history %.2f s)\n",
                kFrames, kFps, kMoveStart, kMoveEnd, history);
    std::printf("  tips     lag at most %.1f px from rest (frame %d), %.1f px at the last frame\n", maxLag,
                maxLagFrame, lastLag);
    std::printf("  output   %s/frame_000.ppm .. frame_%03d.ppm, rig_*.ppm (Show Rig, every %dth frame),\n",
                folder.string().c_str(), kFrames - 1, kSheetEvery);
    std::printf("           contact_sheet.ppm (every %dth frame, half size)\n", kSheetEvery);
    return 0;
}
