// demo_clip: the main job end to end through the real plug-in, as `make demo`
// shows it. A Windows program, run under Wine.
//
//   demo_clip [output folder] [frames] [step]   (default build/demo, 90, 1)
//
// Draws a banner with two striped ribbons in memory and rigs it as a user
// would in the editor: an Auto Trace mesh fine enough for curved bends, a
// chain of pins down each ribbon from where it leaves the banner to its tip,
// and anchors across the banner so that it stays rigid. Then it loads
// Corvintallish.aex (next to this program's folder, in plugins/) as the host
// does, registers it, runs GLOBAL_SETUP, PARAMS_SETUP and SEQUENCE_SETUP
// through the stand-in host, stores the rig bytes in Rig Data and moves the
// layer across a composition (a swing to the right and a stop). Every frame
// goes through SMART_PRE_RENDER and SMART_RENDER at 8 bits, every sixth
// again with Show Rig on. The host's share (placing the effect's output in
// the composition by the layer's transform, over a checkerboard) is done
// here. Writes PNG frames and a contact sheet labelled with frame numbers,
// prints the time per frame and where the files are; any host error fails
// it. The same run gives the same bytes.
#include "testhost/testhost.h"

#include "base/maths.h"
#include "canvas/canvas.h"
#include "mesh/auto_trace.h"
#include "mesh/mesh_query.h"
#include "render/parallel_for.h"
#include "render/raster_setup.h"
#include "render/render_cpu.h"
#include "rig/rig_format.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <windows.h>
#undef DrawText  // the canvas's, not the Windows macro

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

using namespace zub;
using testhost::Host;
using testhost::TestWorld;

constexpr int32_t kLayerW = 360, kLayerH = 240;
constexpr int32_t kCompW = 640, kCompH = 360;
constexpr int32_t kTimeScale = 30;
constexpr int32_t kFrames = 90;
constexpr int32_t kRigEvery = 6;  // Show Rig copies and contact sheet cells
constexpr int32_t kSheetColumns = 5;
constexpr double kMoveStart = 0.2, kMoveEnd = 1.3;  // seconds

// The banner: a rounded box centred at (180, 45), 300 x 50. The ribbons hang
// from under it, centred on these x, from its lower edge to y 228.
constexpr double kBannerTop = 20.0, kBannerBottom = 70.0;
constexpr double kRibbonX[2] = {105.0, 255.0};
constexpr double kRibbonHalfWidth = 16.0, kRibbonEnd = 228.0;
constexpr int32_t kTriangles = 600;

// Parameter indices the demo sets (host/params.h).
constexpr int kParamRigData = 6;
constexpr int kParamOverlap = 39;  // 1 moving parts in front, 2 behind
constexpr int kParamShowRig = 40;

double RoundedBoxDistance(double x, double y, double cx, double cy, double hw, double hh, double r)
{
    const double qx = std::fabs(x - cx) - (hw - r), qy = std::fabs(y - cy) - (hh - r);
    return Hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - r;
}

// A vertical capsule from (x0, y0) to (x0, y1) of radius r.
double CapsuleDistance(double x, double y, double x0, double y0, double y1, double r)
{
    return Hypot(x - x0, y - std::clamp(y, y0, y1)) - r;
}

// A navy banner with a gold band and two ribbons hanging from it in red and
// cream bands, so that any bend shows; edges anti-aliased over about a pixel.
void DrawLayer(TestWorld& img)
{
    for (int32_t j = 0; j < kLayerH; ++j)
        for (int32_t i = 0; i < kLayerW; ++i) {
            const double x = i + 0.5, y = j + 0.5;
            const double ab = std::clamp(0.5 - RoundedBoxDistance(x, y, 180, 45, 150, 25, 12), 0.0, 1.0);
            double ar = 0.0;
            for (double rx : kRibbonX)
                ar = std::max(ar, std::clamp(0.5 - CapsuleDistance(x, y, rx, kBannerBottom - 12,
                                                                   kRibbonEnd - kRibbonHalfWidth, kRibbonHalfWidth),
                                             0.0, 1.0));
            const bool gold = std::fabs(y - 45) < 6;
            const double banner[3] = {gold ? 235.0 : 30.0, gold ? 185.0 : 50.0, gold ? 40.0 : 125.0};
            const bool red = int((y - kBannerBottom + 36) / 18) % 2 == 0;
            const double ribbon[3] = {red ? 205.0 : 245.0, red ? 35.0 : 235.0, red ? 50.0 : 210.0};
            // The banner over the ribbons, straight alpha.
            const double a = ab + ar * (1.0 - ab);
            double rgb[3] = {0, 0, 0};
            for (int k = 0; k < 3 && a > 0.0; ++k)
                rgb[k] = (banner[k] * ab + ribbon[k] * ar * (1.0 - ab)) / a / 255.0;
            img.Set(i, j, a, rgb[0], rgb[1], rgb[2]);
        }
}

// The rig a user makes in the editor: Auto Trace with enough triangles for
// the ribbons to bend smoothly, a chain down each ribbon whose root sits
// where the ribbon leaves the banner, and anchors over the banner, which
// must not bend.
bool MakeRig(const TestWorld& layer, Rig& rig)
{
    AlphaGrid grid{kLayerW, kLayerH, {}};
    for (int32_t j = 0; j < kLayerH; ++j)
        for (int32_t i = 0; i < kLayerW; ++i)
            grid.alpha.push_back(layer.Row(j)[i * 4]);
    MeshSettings settings;
    settings.targetTriangles = kTriangles;
    BuiltMesh mesh;
    std::string message;
    if (!TraceLayerMesh(grid, settings, mesh, &message)) {
        std::fprintf(stderr, "demo_clip: Auto Trace failed: %s\n", message.c_str());
        return false;
    }
    rig.layerWidth = kLayerW;
    rig.layerHeight = kLayerH;
    rig.targetTriangles = settings.targetTriangles;
    rig.expansion = float(settings.expansion);
    rig.outlineDetail = float(settings.detail);
    rig.vertices = mesh.vertices;  // one grid cell is one layer pixel
    rig.triangles = mesh.triangles;
    // Binds the points as one chain, root first, as the editor does.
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
        for (double y = kBannerBottom; y < kRibbonEnd - 4; y += 30)
            points.push_back({x, y});
        points.push_back({x, kRibbonEnd - 6});
        addChain(points);
    }
    // Anchors across the banner: two rows inside it and one along its lower
    // edge, beside each ribbon's root, so that the banner keeps its shape
    // where the ribbons pull on it.
    for (double y : {kBannerTop + 8, kBannerBottom - 12})
        for (double x = 40.0; x <= 320.0; x += 35.0)
            addChain({{x, y}});
    for (double x = 40.0; x <= 320.0; x += 20.0) {
        const bool nearRoot = std::fabs(x - kRibbonX[0]) < 20 || std::fabs(x - kRibbonX[1]) < 20;
        if (!nearRoot)
            addChain({{x, kBannerBottom - 2}});
    }
    for (double rx : kRibbonX)
        for (double side : {-1.0, 1.0})
            addChain({{rx + side * (kRibbonHalfWidth + 4), kBannerBottom - 2}});
    return true;
}

// The layer's transform into the composition at `seconds`: its anchor (the
// banner's top centre) travels right on an arc, easing in and out, with a
// tilt one way and back; then it holds still. Row layout, as the host
// stores it.
A_Matrix4 LayerToComp(double seconds)
{
    const double u = std::clamp((seconds - kMoveStart) / (kMoveEnd - kMoveStart), 0.0, 1.0);
    const double s = u * u * (3.0 - 2.0 * u);
    const double px = 190.0 + 260.0 * s, py = 70.0 - 30.0 * Sin(std::numbers::pi * s);
    const double angle = 0.15 * Sin(2.0 * std::numbers::pi * s);
    const double c = Cos(angle), n = Sin(angle);
    const double ax = 180.0, ay = 20.0;
    A_Matrix4 m = testhost::IdentityMatrix();
    m.mat[0][0] = c, m.mat[0][1] = n;   // the image of the layer's x axis
    m.mat[1][0] = -n, m.mat[1][1] = c;  // of its y axis
    m.mat[3][0] = px - (c * ax - n * ay);
    m.mat[3][1] = py - (n * ax + c * ay);
    return m;
}

// The host's share: the effect's output (output pixels of `rect`, which are
// layer pixels here) placed in the composition by the layer's transform and
// laid over a checkerboard, as R, G, B bytes. The transform is affine, so
// the resampler does it with a two-triangle mesh.
std::vector<uint8_t> PlaceInComp(const TestWorld& out, const PF_Rect& rect, const A_Matrix4& m, const ParallelFor& pf)
{
    const float l = float(rect.left), t = float(rect.top), r = float(rect.right), b = float(rect.bottom);
    const std::vector<float> rest = {l, t, r, t, r, b, l, b};
    const std::vector<int32_t> triangles = {0, 1, 2, 0, 2, 3};
    std::vector<double> posed;
    for (size_t k = 0; k < rest.size(); k += 2) {
        posed.push_back(m.mat[0][0] * rest[k] + m.mat[1][0] * rest[k + 1] + m.mat[3][0]);
        posed.push_back(m.mat[0][1] * rest[k] + m.mat[1][1] * rest[k + 1] + m.mat[3][1]);
    }
    std::vector<uint8_t> placed(size_t(kCompW) * kCompH * 4, 0);
    const ImageRef source{out.world.data, out.world.width, out.world.height, out.world.rowbytes, 8};
    RasterSetup setup;
    if (rect.right > rect.left && rect.bottom > rect.top &&
        BuildRasterSetupFromMesh({rest, triangles, posed}, Affine2{}, rect.left, rect.top, {0, 0, kCompW, kCompH},
                                 kMovingPartsInFront, setup))
        RenderMeshCPU(setup, source, {placed.data(), kCompW, kCompH, int64_t(kCompW) * 4, 8}, pf);

    std::vector<uint8_t> rgb(size_t(kCompW) * kCompH * 3);
    for (int32_t j = 0; j < kCompH; ++j)
        for (int32_t i = 0; i < kCompW; ++i) {
            const size_t k = size_t(j) * kCompW + i;
            const double a = placed[k * 4] / 255.0;
            const double grey = ((i / 16 + j / 16) % 2) ? 205.0 : 235.0;
            for (int c = 0; c < 3; ++c)
                rgb[k * 3 + c] = uint8_t(std::lround(placed[k * 4 + 1 + c] * a + grey * (1.0 - a)));
        }
    return rgb;
}

bool WritePng(const std::filesystem::path& path, int32_t w, int32_t h, const std::vector<uint8_t>& rgb)
{
    return stbi_write_png(path.string().c_str(), w, h, 3, rgb.data(), w * 3) != 0;
}

std::string Numbered(const char* stem, int32_t k)
{
    char name[32];
    std::snprintf(name, sizeof name, "%s_%03d.png", stem, k);
    return name;
}

// The contact sheet: frames at half size, each cell labelled with its frame
// number.
class ContactSheet {
public:
    explicit ContactSheet(int32_t cells)
    {
        canvas_.Resize(kCellW * kSheetColumns, kCellH * ((cells + kSheetColumns - 1) / kSheetColumns));
        canvas_.Clear(0xFFFFFFFF);
    }
    void Add(int32_t cell, int32_t frame, const std::vector<uint8_t>& rgb)
    {
        const int32_t x0 = (cell % kSheetColumns) * kCellW, y0 = (cell / kSheetColumns) * kCellH;
        // Half size, each sheet pixel the mean of four.
        for (int32_t j = 0; j < kCellH; ++j)
            for (int32_t i = 0; i < kCellW; ++i) {
                uint32_t px = 0xFF000000u;
                for (int ch = 0; ch < 3; ++ch) {
                    auto at = [&](int32_t x, int32_t y) { return int(rgb[(size_t(y) * kCompW + x) * 3 + ch]); };
                    const int sum = at(2 * i, 2 * j) + at(2 * i + 1, 2 * j) + at(2 * i, 2 * j + 1) +
                                    at(2 * i + 1, 2 * j + 1);
                    px |= uint32_t((sum + 2) / 4) << (16 - 8 * ch);
                }
                canvas_.pixels[size_t(y0 + j) * size_t(canvas_.width) + size_t(x0 + i)] = px;
            }
        char label[16];
        std::snprintf(label, sizeof label, "%d", frame);
        canvas_.FillRoundRect(x0 + 4, y0 + 4, canvas_.MeasureText(1, label, 13) + 12, 20, 4, 0xC0202020);
        canvas_.DrawText(1, x0 + 10, y0 + 18.5, label, 13, 0xFFFFFFFF);
    }
    bool Write(const std::filesystem::path& path) const
    {
        std::vector<uint8_t> rgb;
        for (const uint32_t px : std::vector<uint32_t>(canvas_.pixels, canvas_.pixels + canvas_.width * canvas_.height))
            rgb.insert(rgb.end(), {uint8_t(px >> 16), uint8_t(px >> 8), uint8_t(px)});
        return WritePng(path, canvas_.width, canvas_.height, rgb);
    }

private:
    static constexpr int32_t kCellW = kCompW / 2, kCellH = kCompH / 2;
    Canvas canvas_;
};

// A host command that must succeed.
bool Ok(PF_Err err, const char* what, int32_t frame = -1)
{
    if (err == PF_Err_NONE)
        return true;
    if (frame >= 0)
        std::fprintf(stderr, "demo_clip: %s of frame %d returned host error %d\n", what, frame, int(err));
    else
        std::fprintf(stderr, "demo_clip: %s returned host error %d\n", what, int(err));
    return false;
}

// The output world's A, R, G, B floats as B, G, R, A.
std::vector<float> AsBgra(const TestWorld& world)
{
    std::vector<float> out;
    for (int32_t y = 0; y < world.world.height; ++y)
        for (int32_t x = 0; x < world.world.width; ++x) {
            double argb[4];
            world.Get(x, y, argb);
            out.insert(out.end(), {float(argb[3]), float(argb[2]), float(argb[1]), float(argb[0])});
        }
    return out;
}

// The frames on the GPU against the CPU at 32 bits: how many differ, or -1
// (with the reason) when there is no OpenCL device.
int32_t CompareGpu(Host& host, PF_EffectMainPtr effectMain, const PF_Rect& request, int32_t frames, int32_t step,
                   std::string& why, int32_t& compared, double& gpuSeconds)
{
    if (!host.UseOpenCL(&why))
        return -1;
    if (!Ok(host.SetUpGpuDevice(effectMain, PF_GPU_Framework_OPENCL), "GPU_DEVICE_SETUP") || !host.gpuData) {
        why = "the plug-in made no OpenCL kernel (see Corvintallish.log)";
        return -1;
    }
    int32_t differ = 0;
    for (int32_t n = 0; n < frames; ++n) {
        const int32_t k = n * step;
        if (k >= kFrames)
            break;
        host.in_data.current_time = k;
        host.preRenderInput.what_gpu = PF_GPU_Framework_NONE;
        host.preRenderInput.gpu_data = nullptr;
        host.ClearLayerCheckouts();
        if (!Ok(host.PreRender(effectMain, request), "SMART_PRE_RENDER", k) ||
            !Ok(host.RenderFrame(effectMain, 32), "SMART_RENDER at 32 bits", k))
            return -2;
        const std::vector<float> cpu = AsBgra(*host.outputWorld);

        host.preRenderInput.what_gpu = PF_GPU_Framework_OPENCL;
        host.preRenderInput.gpu_data = host.gpuData;
        host.ClearLayerCheckouts();
        const auto begin = std::chrono::steady_clock::now();
        if (!Ok(host.PreRender(effectMain, request), "SMART_PRE_RENDER for the GPU", k))
            return -2;
        if (!(host.preRenderOutput.flags & PF_RenderOutputFlag_GPU_RENDER_POSSIBLE)) {
            std::fprintf(stderr, "demo_clip: frame %d was not offered to the GPU\n", k);
            return -2;
        }
        if (!Ok(host.RenderGpuFrame(effectMain), "SMART_RENDER_GPU", k))
            return -2;
        gpuSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        const std::vector<float> gpu = host.ReadGpuWorld(host.gpuOutput);
        if (gpu.size() != cpu.size() || std::memcmp(gpu.data(), cpu.data(), cpu.size() * sizeof(float)) != 0)
            ++differ;
        ++compared;
        host.FreeGpuWorlds();
        host.DeletePreRenderData();
    }
    Ok(host.SetDownGpuDevice(effectMain), "GPU_DEVICE_SETDOWN");
    return differ;
}

std::filesystem::path PluginPath()
{
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    return std::filesystem::path(exe).parent_path().parent_path() / L"plugins" / L"Corvintallish.aex";
}

}  // namespace

int main(int argc, char** argv)
{
    const std::filesystem::path folder = argc > 1 ? argv[1] : "build/demo";
    const int32_t frames = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, kFrames) : kFrames;
    const int32_t step = argc > 3 ? std::max(std::atoi(argv[3]), 1) : 1;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        std::fprintf(stderr, "demo_clip: cannot create %s: %s\n", folder.string().c_str(), ec.message().c_str());
        return 1;
    }

    // The plug-in, loaded and registered as the host does.
    const std::filesystem::path plugin = PluginPath();
    HMODULE module = LoadLibraryW(plugin.wstring().c_str());
    if (!module) {
        std::fprintf(stderr, "demo_clip: cannot load %s\n", plugin.string().c_str());
        return 1;
    }
    auto proc = [&](const char* name) { return reinterpret_cast<void (*)()>(GetProcAddress(module, name)); };
    const auto entry = reinterpret_cast<PF_PluginDataEntryFunction2Ptr>(proc("PluginDataEntryFunction2"));
    const auto effectMain = reinterpret_cast<PF_EffectMainPtr>(proc("EffectMain"));
    if (!entry || !effectMain) {
        std::fprintf(stderr, "demo_clip: %s lacks its entry points\n", plugin.string().c_str());
        return 1;
    }

    int status = 0;
    {
        Host host;
        testhost::Registration registration;
        if (!Ok(entry(&registration, &testhost::RecordRegistration, host.BasicSuite(), "Demo host", "1.0"),
                "registration"))
            return 1;

        // The layer: its pixels, its place in the composition over time.
        host.in_data.width = kLayerW;
        host.in_data.height = kLayerH;
        host.in_data.extent_hint = {0, 0, kLayerW, kLayerH};
        host.in_data.time_scale = kTimeScale;
        host.in_data.time_step = 1;
        host.in_data.total_time = kFrames;
        host.comp.width = kCompW;
        host.comp.height = kCompH;
        host.comp.frameDuration = {1, kTimeScale};
        host.layer.Moving(&LayerToComp);
        host.input.bounds = {0, 0, kLayerW, kLayerH};
        host.input.refWidth = kLayerW;
        host.input.refHeight = kLayerH;
        host.layerPixels = std::make_shared<TestWorld>(kLayerW, kLayerH, 8);
        DrawLayer(*host.layerPixels);

        Rig rig;
        if (!MakeRig(*host.layerPixels, rig))
            return 1;
        const std::vector<uint8_t> bytes = EncodeRig(rig);

        if (!Ok(host.Run(effectMain, PF_Cmd_GLOBAL_SETUP), "GLOBAL_SETUP") ||
            !Ok(host.Run(effectMain, PF_Cmd_PARAMS_SETUP), "PARAMS_SETUP") ||
            !Ok(host.Run(effectMain, PF_Cmd_SEQUENCE_SETUP), "SEQUENCE_SETUP"))
            return 1;
        host.SetArbitrary(kParamRigData, bytes);
        // The ribbons hang behind the banner in the artwork, so where they
        // fold up under it they stay behind it.
        host.Param(kParamOverlap).u.pd.value = 2;

        // The host asks for everything of the layer that may reach the composition.
        const PF_Rect request{-kLayerW, -kLayerH, 2 * kLayerW, 2 * kLayerH};
        const ParallelFor pf = ThreadParallelFor(0);
        const int32_t shown = (frames - 1) * step / kRigEvery + 1;
        ContactSheet sheet(shown);
        double seconds = 0.0;
        int32_t rendered = 0;
        for (int32_t n = 0; n < frames && status == 0; ++n) {
            const int32_t k = n * step;
            if (k >= kFrames)
                break;
            host.in_data.current_time = k;
            host.ClearLayerCheckouts();
            const auto begin = std::chrono::steady_clock::now();
            if (!Ok(host.PreRender(effectMain, request), "SMART_PRE_RENDER", k) ||
                !Ok(host.RenderFrame(effectMain, 8), "SMART_RENDER", k)) {
                status = 1;
                break;
            }
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
            ++rendered;
            const A_Matrix4 m = LayerToComp(double(k) / kTimeScale);
            const std::vector<uint8_t> frame = PlaceInComp(*host.outputWorld, host.preRenderOutput.result_rect, m, pf);
            bool written = WritePng(folder / Numbered("frame", k), kCompW, kCompH, frame);

            if (k % kRigEvery == 0) {
                sheet.Add(k / kRigEvery, k, frame);
                host.Param(kParamShowRig).u.bd.value = 1;
                if (!Ok(host.PreRender(effectMain, request), "SMART_PRE_RENDER with Show Rig", k) ||
                    !Ok(host.RenderFrame(effectMain, 8), "SMART_RENDER with Show Rig", k)) {
                    status = 1;
                    break;
                }
                host.Param(kParamShowRig).u.bd.value = 0;
                written = written && WritePng(folder / Numbered("rig", k), kCompW, kCompH,
                                              PlaceInComp(*host.outputWorld, host.preRenderOutput.result_rect, m, pf));
            }
            host.DeletePreRenderData();
            if (!written) {
                std::fprintf(stderr, "demo_clip: cannot write frame %d into %s\n", k, folder.string().c_str());
                status = 1;
            }
        }
        if (status == 0 && !sheet.Write(folder / "contact_sheet.png")) {
            std::fprintf(stderr, "demo_clip: cannot write the contact sheet into %s\n", folder.string().c_str());
            status = 1;
        }
        std::string why;
        int32_t compared = 0;
        double gpuSeconds = 0.0;
        const int32_t differ =
            status == 0 ? CompareGpu(host, effectMain, request, frames, step, why, compared, gpuSeconds) : 0;
        if (differ == -2 || differ > 0)
            status = 1;
        if (status == 0 || differ > 0) {
            Ok(host.Run(effectMain, PF_Cmd_GLOBAL_SETDOWN), "GLOBAL_SETDOWN");
            int32_t swinging = 0, anchors = 0;
            for (const RigChain& c : rig.chains)
                (c.pinCount >= 2 ? swinging : anchors) += 1;
            std::printf("Demo clip through %s\n", plugin.string().c_str());
            std::printf("  layer    %d x %d (banner and two ribbons) in a %d x %d composition at %d fps\n", kLayerW,
                        kLayerH, kCompW, kCompH, kTimeScale);
            std::printf("  rig      %zu triangles (Auto Trace), %d chains and %d anchors, %zu pins, %zu bytes\n",
                        rig.triangles.size() / 3, swinging, anchors, rig.pins.size(), bytes.size());
            std::printf("  motion   moves %.2f s to %.2f s, then holds\n", kMoveStart, kMoveEnd);
            std::printf("  render   %d frames, %.1f ms per frame (pre-render and render, 8 bits)\n", rendered,
                        1000.0 * seconds / std::max(rendered, 1));
            std::printf("  output   %s: frame_NNN.png, rig_NNN.png (Show Rig, every %dth frame),\n",
                        folder.string().c_str(), kRigEvery);
            std::printf("           contact_sheet.png (every %dth frame, labelled)\n", kRigEvery);
            if (differ < 0)
                std::printf("  GPU      not compared: %s\n", why.c_str());
            else if (differ == 0)
                std::printf("  GPU      OpenCL: all %d frames equal the CPU's at 32 bits, bit for bit (%.1f ms per "
                            "frame)\n",
                            compared, 1000.0 * gpuSeconds / std::max(compared, 1));
            else
                std::printf("  GPU      OpenCL: %d of %d frames differ from the CPU's at 32 bits\n", differ,
                            compared);
        }
    }
    FreeLibrary(module);
    return status;
}
