// The editor's construction from the Edit Rig command's input, the rig it
// hands back, the pins-on-mesh tests and the status and redraw flags.
#include "editor/editor.h"

#include "common/presets.h"
#include "mesh/mesh_query.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace zub {

namespace {

constexpr int32_t kAlphaGridMaxSide = 2048;
constexpr int32_t kLastPreset = kDynamicsPresetCount - 1;
constexpr int32_t kOpeningTriangles = 100;
constexpr double kOpeningExpansion = 3.0;
constexpr double kOpeningDetail = 0.5;

const char* const kNoPixelsText = "The layer's pixels could not be read on this frame.";
const char* const kUnreadableRigText =
    "The stored rig could not be read, so the editor starts without it. Cancel keeps the stored rig.";

// A stored weight: the nearest of the 256 byte steps, as the byte form keeps
// it. A weight that is not a number moves fully, as it never counts as painted.
float QuantiseWeight(float w)
{
    if (std::isnan(w))
        return 1.0f;
    const double byte = std::round(double(std::clamp(w, 0.0f, 1.0f)) * 255.0);
    return float(byte) / 255.0f;
}

// NaN keeps the editor's default; anything else is held to [0, hi].
double ClampSetting(float v, double hi, double fallback)
{
    if (std::isnan(v))
        return fallback;
    return std::clamp(double(v), 0.0, hi);
}

} // namespace

Editor::Editor(const EditorInput& given) : input(given)
{
    // A rig that does not validate is never read: the editor starts as from
    // the default rig, and the stored value stays as it was unless OK.
    const bool rigReadable = input.rig.Validate();
    if (!rigReadable)
        input.rig = Rig{};

    const int32_t givenPreset = input.presetIndex;
    presetIndex = std::clamp(givenPreset, 0, kLastPreset);
    input.presetIndex = presetIndex;
    dynamics = input.dynamics;
    customDynamics = input.dynamics;
    hasCustomDynamics = givenPreset <= 0;

    // The image. Sizes are tested in 64 bits, and a row must fit the int the
    // canvas takes its byte stride in.
    if (!std::isfinite(input.pixelScale) || input.pixelScale <= 0.0)
        input.pixelScale = 1.0;
    if (!std::isfinite(input.imageOriginX))
        input.imageOriginX = 0.0;
    if (!std::isfinite(input.imageOriginY))
        input.imageOriginY = 0.0;
    const int64_t width = input.imageWidth;
    const int64_t height = input.imageHeight;
    const bool readable = width >= 1 && height >= 1 && width * 4 <= INT32_MAX &&
                          uint64_t(input.imagePixels.size()) / uint64_t(width * 4) >= uint64_t(height);
    if (readable) {
        PremultiplyImage(input.imagePixels.data(), int32_t(width), int32_t(height), int32_t(width * 4), layerImage);
        // Cells of J x J pixels, J the smallest power of two that brings the
        // longer side to 2048 or less; each cell keeps its largest alpha.
        int32_t shift = 0;
        while ((std::max(width, height) >> shift) > kAlphaGridMaxSide)
            ++shift;
        const int64_t cell = int64_t(1) << shift;
        const int64_t gridWidth = (width + cell - 1) >> shift;
        const int64_t gridHeight = (height + cell - 1) >> shift;
        alphaGrid.width = int32_t(gridWidth);
        alphaGrid.height = int32_t(gridHeight);
        alphaGrid.alpha.assign(size_t(gridWidth * gridHeight), 0);
        for (int64_t y = 0; y < height; ++y) {
            const uint8_t* row = input.imagePixels.data() + y * width * 4;
            uint8_t* cells = alphaGrid.alpha.data() + (y >> shift) * gridWidth;
            for (int64_t x = 0; x < width; ++x) {
                uint8_t& c = cells[x >> shift];
                c = std::max(c, row[x * 4]);
            }
        }
        alphaCellSize = double(cell) * input.pixelScale;
    } else {
        input.imageWidth = 0;
        input.imageHeight = 0;
        input.imagePixels.clear();
    }

    // The mesh: the rig's own, or a first trace with the editor's defaults.
    const Rig& rig = input.rig;
    if (rig.triangles.size() < 3) {
        if (alphaGrid.width > 0) {
            std::string error;
            TraceMesh(kOpeningTriangles, kOpeningExpansion, kOpeningDetail, &error);
            traceError = error;
        } else {
            traceError = kNoPixelsText;
        }
    } else {
        points = rig.vertices;
        triangles = rig.triangles;
        targetTriangles = std::clamp(rig.targetTriangles, kMinTriangles, kMaxTriangles);
        expansion = ClampSetting(rig.expansion, kMaxExpansion, kOpeningExpansion);
        outlineDetail = ClampSetting(rig.outlineDetail, 1.0, kOpeningDetail);
        for (const std::vector<float>& ring : rig.outlineRings) {
            Ring r;
            for (size_t i = 0; i + 1 < ring.size(); i += 2)
                r.push_back({ring[i], ring[i + 1]});
            outlines.push_back(std::move(r));
        }
        handEdited = !outlines.empty();
        if (rig.HasPaintedWeights() && rig.weights.size() == rig.vertices.size() / 2)
            weightSrc = std::make_shared<const WeightSrc>(WeightSrc{rig.vertices, rig.triangles, rig.weights});
    }

    // Chains, whatever became of the mesh.
    for (size_t c = 0; c < rig.chains.size(); ++c) {
        const RigChain& rc = rig.chains[c];
        EditorChain chain;
        for (int64_t p = rc.firstPin; p < int64_t(rc.firstPin) + rc.pinCount && p < int64_t(rig.pins.size()); ++p)
            if (p >= 0)
                chain.pins.push_back({rig.pins[size_t(p)].x, rig.pins[size_t(p)].y});
        chain.sourceIndex = int32_t(c);
        chain.id = nextId++;
        chains.push_back(std::move(chain));
    }
    const int64_t chainCount = int64_t(chains.size());
    for (const ChainJoint& joint : rig.joints) {
        const int32_t a = joint.chainA;
        const int32_t b = joint.chainB;
        if (a < 0 || b < 0 || a == b || a >= chainCount || b >= chainCount)
            continue;
        chains[size_t(a)].joinedTo = chains[size_t(b)].id;
        chains[size_t(b)].joinedTo = chains[size_t(a)].id;
    }

    PruneJoins();
    RebuildTopology();
    openingState = TakeSnapshot();
    UpdateLive();

    for (int32_t i = 0; i < int32_t(chains.size()); ++i) {
        const int32_t j = FindTipMeet(i);
        if (j > i) {
            SetStatus("Chain " + std::to_string(i + 1) + "'s and Chain " + std::to_string(j + 1) +
                          "'s tips meet: select either and click Join Tips (on the view) to swing them as one "
                          "chain held at both roots.",
                      9.0);
            break;
        }
    }
    if (!rigReadable)
        SetStatus(kUnreadableRigText, 9.0);
}

Editor::~Editor() = default;

Rig Editor::BuildRig() const
{
    Rig rig;
    rig.centred = uint32_t(input.placementFlag);
    rig.layerWidth = input.layerWidth;
    rig.layerHeight = input.layerHeight;
    rig.targetTriangles = targetTriangles;
    rig.expansion = float(expansion);
    rig.alphaThreshold = 1;
    rig.outlineDetail = float(outlineDetail);
    rig.vertices = points;
    rig.triangles = triangles;

    const size_t vertexCount = points.size() / 2;
    const bool painted = std::any_of(weights.begin(), weights.end(),
                                     [](float w) { return w < kPaintedWeightBelow; });
    if (painted && weights.size() == vertexCount) {
        rig.weights.reserve(vertexCount);
        for (float w : weights)
            rig.weights.push_back(QuantiseWeight(w));
    }

    if (handEdited)
        for (const Ring& ring : outlines) {
            std::vector<float> r;
            r.reserve(ring.size() * 2);
            for (const Vec2& p : ring) {
                r.push_back(float(p.x));
                r.push_back(float(p.y));
            }
            rig.outlineRings.push_back(std::move(r));
        }

    // Pins are bound where they lie; a pin off the mesh is left out, and a
    // chain left without pins is dropped.
    std::vector<int32_t> rigIndex(chains.size(), -1);
    for (size_t c = 0; c < chains.size(); ++c) {
        const int32_t first = int32_t(rig.pins.size());
        for (const Vec2& p : chains[c].pins) {
            float b[3];
            const int32_t t = LocatePointInMesh(rig.vertices, rig.triangles, p.x, p.y, b);
            if (t >= 0)
                rig.pins.push_back({float(p.x), float(p.y), t, b[0], b[1], b[2]});
        }
        const int32_t count = int32_t(rig.pins.size()) - first;
        if (count > 0) {
            rigIndex[c] = int32_t(rig.chains.size());
            rig.chains.push_back({first, count});
        }
    }

    // Each joined pair once, from its lower index. A chain already in a
    // joint is never put in a second one, so the rig always validates.
    std::vector<bool> inJoint(rig.chains.size(), false);
    for (size_t j = 0; j < chains.size(); ++j) {
        if (chains[j].joinedTo == 0)
            continue;
        size_t k = 0;
        while (k < chains.size() && (k == j || chains[k].id != chains[j].joinedTo))
            ++k;
        if (k >= chains.size() || k < j || rigIndex[j] < 0 || rigIndex[k] < 0)
            continue;
        const int32_t a = rigIndex[j];
        const int32_t b = rigIndex[k];
        if (rig.chains[size_t(a)].pinCount < 2 || rig.chains[size_t(b)].pinCount < 2 || inJoint[size_t(a)] ||
            inJoint[size_t(b)])
            continue;
        inJoint[size_t(a)] = inJoint[size_t(b)] = true;
        rig.joints.push_back({a, b});
    }
    return rig;
}

std::vector<int32_t> Editor::ChainSourceIndices() const
{
    std::vector<int32_t> map;
    for (const EditorChain& chain : chains)
        if (std::any_of(chain.pins.begin(), chain.pins.end(), [&](const Vec2& p) { return IsOnMesh(p.x, p.y); }))
            map.push_back(chain.sourceIndex);
    return map;
}

bool Editor::AllPinsOnMesh() const
{
    if (std::none_of(chains.begin(), chains.end(), [](const EditorChain& c) { return c.pins.size() >= 2; }))
        return false;
    return CountPinsOffMesh() == 0 && !triangles.empty();
}

int32_t Editor::CountPinsOffMesh() const
{
    int32_t off = 0;
    for (const EditorChain& chain : chains)
        for (const Vec2& p : chain.pins)
            if (!IsOnMesh(p.x, p.y))
                ++off;
    return off;
}

bool Editor::IsOnMesh(double x, double y) const
{
    float b[3];
    return LocatePointInMesh(points, triangles, x, y, b) >= 0;
}

void Editor::SetStatus(const std::string& text, double seconds)
{
    statusText = text;
    statusSeconds = seconds;
    redrawWanted = true;
}

bool Editor::TakeRedraw()
{
    const bool wanted = redrawWanted;
    redrawWanted = false;
    return wanted;
}

bool Editor::NeedsAnimation() const
{
    return (live && !atRest) || statusSeconds > 0.0;
}

} // namespace zub
