#include "deform/rig_runtime.h"

#include "deform/mesh_geodesic.h"
#include "mesh/mesh_query.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

namespace zub {

namespace {

// Sample handles: at least this far apart along a segment, at most this
// many per segment, pulling at half a pin's stiffness.
constexpr double kSampleSpacingEdges = 1.5;
constexpr double kSampleSpacingMin = 6.0;
constexpr int kSamplesPerSegmentMax = 6;
constexpr double kSampleWeight = 0.5;
// Vertices painted below this pull towards their chains' root motion.
constexpr double kWeightHandleBelow = 0.05;
// A close handle that must yield keeps this much of its stiffness.
constexpr double kWeakenedStiffness = 0.01;
// Close pairs of one chain that involve a sample count as close only at
// this fraction of their scale.
constexpr double kSameChainSampleFactor = 0.5;
// Distance limits reach this many median edges over the mesh.
constexpr double kLimitReachEdges = 4.0;
constexpr double kNoEdgeMedian = 10.0;
constexpr double kShortSegment = 0.001;

enum class HandleKind { Pin, RootVertex, Sample, Weight };

inline double Length(Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

inline Vec2 VertexPoint(const std::vector<float>& v, int32_t i)
{
    return {double(v[size_t(2) * size_t(i)]), double(v[size_t(2) * size_t(i) + 1])};
}

// The handle list and what preparation alone needs to know of it.
struct Handles {
    std::vector<MeshHandle> list;
    std::vector<HandleKind> kinds;

    void Add(const MeshHandle& h, HandleKind kind)
    {
        list.push_back(h);
        kinds.push_back(kind);
    }

    // 2 rigid, 1 free pin, 0 sample.
    int Rank(size_t h) const
    {
        if (list[h].rigid)
            return 2;
        return kinds[h] == HandleKind::Pin ? 1 : 0;
    }
};

MeshHandle VertexHandle(const std::vector<float>& vertices, int32_t v, double weight)
{
    MeshHandle h;
    h.rest = VertexPoint(vertices, v);
    h.vertex = v;
    h.weight = weight;
    h.rigid = true;
    return h;
}

// The scale against which a close pair is judged: the longest edge of the
// handle's triangle, or of the triangles around its vertex.
double HandleScale(const MeshGraph& graph, const MeshHandle& h, double median)
{
    if (h.vertex < 0)
        return h.triangle >= 0 ? graph.largestEdge[size_t(h.triangle)] : median;
    double largest = 0.0;
    for (int32_t i = graph.vertexTriangleStart[size_t(h.vertex)]; i < graph.vertexTriangleStart[size_t(h.vertex) + 1];
         ++i)
        largest = std::max(largest, graph.largestEdge[size_t(graph.vertexTriangles[size_t(i)])]);
    return largest > 0.0 ? largest : median;
}

} // namespace

double MedianEdgeLength(const Rig& rig)
{
    const size_t triangleCount = rig.triangles.size() / 3;
    const size_t vertexCount = rig.vertices.size() / 2;
    std::vector<double> lengths;
    lengths.reserve(3 * triangleCount);
    for (size_t t = 0; t < triangleCount; ++t)
        for (int k = 0; k < 3; ++k) {
            const int32_t a = rig.triangles[3 * t + size_t(k)], b = rig.triangles[3 * t + size_t((k + 1) % 3)];
            if (a < 0 || b < 0 || size_t(a) >= vertexCount || size_t(b) >= vertexCount)
                continue;  // only a validated rig reaches here; never read past the list
            // In float, as the rig stores it, then widened.
            const float dx = rig.vertices[2 * size_t(b)] - rig.vertices[2 * size_t(a)];
            const float dy = rig.vertices[2 * size_t(b) + 1] - rig.vertices[2 * size_t(a) + 1];
            lengths.push_back(double(std::sqrt(dx * dx + dy * dy)));
        }
    if (lengths.empty())
        return kNoEdgeMedian;
    const size_t middle = lengths.size() / 2;
    std::nth_element(lengths.begin(), lengths.begin() + std::ptrdiff_t(middle), lengths.end());
    return lengths[middle];
}

std::shared_ptr<RigRuntime> BuildRigRuntime(const Rig& rig)
{
    auto runtime = std::make_shared<RigRuntime>();
    RigRuntime& rt = *runtime;
    rt.rig = rig;
    if (!rig.Validate(&rt.error))
        return runtime;
    if (rig.triangles.size() < 3) {
        rt.error = "no mesh";
        return runtime;
    }

    const size_t vertexCount = rig.vertices.size() / 2;
    std::vector<Vec2> restVertices(vertexCount);
    for (size_t v = 0; v < vertexCount; ++v)
        restVertices[v] = VertexPoint(rig.vertices, int32_t(v));
    if (rig.HasPaintedWeights())
        rt.weights = rig.weights;

    Handles handles;
    const size_t pinCount = rig.pins.size();
    for (const RigPin& pin : rig.pins) {
        MeshHandle h;
        h.rest = {double(pin.x), double(pin.y)};
        h.triangle = pin.triangle;
        h.b0 = pin.b0;
        h.b1 = pin.b1;
        h.b2 = pin.b2;
        handles.Add(h, HandleKind::Pin);
    }

    // The vertices of each chain's root triangle follow the chain's root
    // pose rigidly; a vertex shared by two root triangles keeps the first
    // chain.
    {
        std::vector<uint8_t> taken(vertexCount, 0);
        for (size_t m = 0; m < rig.chains.size(); ++m) {
            const int32_t tri = rig.pins[size_t(rig.chains[m].firstPin)].triangle;
            for (int k = 0; k < 3; ++k) {
                const int32_t v = rig.triangles[3 * size_t(tri) + size_t(k)];
                if (taken[size_t(v)])
                    continue;
                taken[size_t(v)] = 1;
                MeshHandle h = VertexHandle(rig.vertices, v, 1.0);
                h.rootChain = int32_t(m);
                handles.Add(h, HandleKind::RootVertex);
                rt.rootVertexRest.push_back(h.rest.x);
                rt.rootVertexRest.push_back(h.rest.y);
                rt.rootVertexChains.push_back(int32_t(m));
            }
        }
    }

    for (size_t m = 0; m < rig.chains.size(); ++m) {
        const RigChain& chain = rig.chains[m];
        std::vector<Vec2> polyline;
        for (int32_t k = 0; k < chain.pinCount; ++k) {
            const RigPin& pin = rig.pins[size_t(chain.firstPin + k)];
            polyline.push_back({double(pin.x), double(pin.y)});
        }
        Vec2 direction{0.0, 1.0};
        for (size_t k = 1; k < polyline.size(); ++k) {
            const Vec2 d = polyline[k] - polyline[k - 1];
            const double len = Length(d);
            if (len > kShortSegment) {
                direction = d * (1.0 / len);
                break;
            }
        }
        double arc = 0.0;
        for (int32_t k = 0; k < chain.pinCount; ++k) {
            MeshHandle& h = handles.list[size_t(chain.firstPin + k)];
            if (k > 0)
                arc += Length(polyline[size_t(k)] - polyline[size_t(k - 1)]);
            h.chain = int32_t(m);
            h.arc = k == 0 ? 0.0 : arc;
            h.rigid = k == 0;
        }
        rt.restChains.push_back(std::move(polyline));
        rt.restRootDirections.push_back(direction);
    }

    // Sample handles between pins, along the smooth curve through the chain
    // (continued into the partner for a joined chain, so a sample near the
    // tip follows the shared curve).
    const double median = MedianEdgeLength(rig);
    const double spacing = std::max(kSampleSpacingEdges * median, kSampleSpacingMin);
    {
        std::vector<std::vector<Vec2>> joined;
        JoinPairedOutlines(rt.restChains, rig.joints.empty() ? nullptr : &rig.joints, joined);
        for (size_t m = 0; m < rt.restChains.size(); ++m) {
            const std::vector<Vec2>& polyline = rt.restChains[m];
            const int32_t firstPin = rig.chains[m].firstPin;
            const int32_t rootTriangle = rig.pins[size_t(firstPin)].triangle;
            for (size_t w = 0; w + 1 < polyline.size(); ++w) {
                const double len = Length(polyline[w + 1] - polyline[w]);
                const double fit = std::floor(len / spacing);
                const int n = fit >= kSamplesPerSegmentMax ? kSamplesPerSegmentMax : fit >= 1.0 ? int(fit) : 0;
                for (int k = 1; k <= n; ++k) {
                    const double t = double(k) / double(n + 1);
                    const Vec2 p = HermiteOnPolyline(joined[m], rt.restRootDirections[m], int(w), t);
                    float b[3];
                    const int32_t tri = LocatePointInMesh(rig.vertices, rig.triangles, p.x, p.y, b);
                    if (tri < 0 || tri == rootTriangle)
                        continue;
                    MeshHandle h;
                    h.rest = p;
                    h.triangle = tri;
                    h.b0 = b[0];
                    h.b1 = b[1];
                    h.b2 = b[2];
                    h.weight = kSampleWeight;
                    h.chain = int32_t(m);
                    h.arc = t * len + handles.list[size_t(firstPin) + w].arc;
                    handles.Add(h, HandleKind::Sample);
                    rt.samples.push_back({int32_t(m), int32_t(w), t});
                }
            }
        }
    }

    // Vertices painted nearly to 0 are held to the root motion of the
    // nearest chains: weight handles blended over the three nearest roots.
    if (!rt.weights.empty()) {
        const double falloff = std::max(median, 1.0) * std::max(median, 1.0);
        for (size_t v = 0; v < vertexCount; ++v) {
            const double w = rt.weights[v];
            if (!(w < kWeightHandleBelow))
                continue;
            const double strength = 1.0 - w / kWeightHandleBelow;
            handles.Add(VertexHandle(rig.vertices, int32_t(v), strength * strength), HandleKind::Weight);

            WeightBlend blend;
            blend.vertex = int32_t(v);
            double nearest[3] = {0.0, 0.0, 0.0};
            for (size_t c = 0; c < rt.restChains.size(); ++c) {
                const double d2 = [&] {
                    const Vec2 d = rt.restChains[c][0] - restVertices[v];
                    return d.x * d.x + d.y * d.y;
                }();
                // A later chain takes a place only when strictly nearer.
                for (int slot = 0; slot < 3; ++slot) {
                    if (blend.chains[slot] >= 0 && !(d2 < nearest[slot]))
                        continue;
                    for (int s = 2; s > slot; --s) {
                        blend.chains[s] = blend.chains[s - 1];
                        nearest[s] = nearest[s - 1];
                    }
                    blend.chains[slot] = int32_t(c);
                    nearest[slot] = d2;
                    break;
                }
            }
            double share[3] = {0.0, 0.0, 0.0}, sum = 0.0;
            for (int slot = 0; slot < 3; ++slot)
                if (blend.chains[slot] >= 0) {
                    share[slot] = 1.0 / (nearest[slot] + falloff);
                    sum += share[slot];
                }
            for (int slot = 0; slot < 3; ++slot)
                blend.weights[slot] = sum > 0.0 ? float(share[slot] / sum) : 0.0f;
            rt.weightBlends.push_back(blend);
        }
    }

    const MeshGraph graph = BuildMeshGraph(rig.vertices, rig.triangles);
    const size_t handleCount = handles.list.size();
    std::vector<uint8_t> freeFlags(handleCount);
    rt.handleChains.resize(handleCount);
    for (size_t h = 0; h < handleCount; ++h) {
        rt.handleChains[h] = handles.list[h].chain;
        freeFlags[h] = handles.list[h].rigid ? 0 : 1;
    }

    // First pass: handles that share a vertex and lie closer than their
    // triangles' size would fight over the same vertices. The lower-ranked
    // one (both when equal) yields: its stiffness drops, and the frame keeps
    // the pair apart through the close pairs.
    std::vector<uint8_t> weakened(handleCount, 0);
    std::set<std::pair<int32_t, int32_t>> close;
    std::vector<HandlePair> pairs;
    MeshGeodesicDistances(graph, handles.list, freeFlags, 0.0, pairs);
    for (const HandlePair& p : pairs) {
        const MeshHandle& a = handles.list[size_t(p.a)];
        const MeshHandle& b = handles.list[size_t(p.b)];
        const int32_t groupA = a.chain >= 0 ? a.chain : a.rootChain;
        const int32_t groupB = b.chain >= 0 ? b.chain : b.rootChain;
        const bool sample = handles.kinds[size_t(p.a)] == HandleKind::Sample ||
                            handles.kinds[size_t(p.b)] == HandleKind::Sample;
        const double factor = groupA == groupB && groupA != -1 && sample ? kSameChainSampleFactor : 1.0;
        const double scale = std::max(HandleScale(graph, a, median), HandleScale(graph, b, median));
        if (!(p.distance < scale * factor))
            continue;
        const int rankA = handles.Rank(size_t(p.a)), rankB = handles.Rank(size_t(p.b));
        if (freeFlags[size_t(p.a)] && rankA <= rankB)
            weakened[size_t(p.a)] = 1;
        if (freeFlags[size_t(p.b)] && rankB <= rankA)
            weakened[size_t(p.b)] = 1;
        const float share = rankB > rankA ? 1.0f : rankA > rankB ? 0.0f : 0.5f;
        rt.closePairs.push_back({p.a, p.b, float(p.distance), share});
        close.insert({std::min(p.a, p.b), std::max(p.a, p.b)});
    }

    std::vector<MeshConstraint> constraints;
    constraints.reserve(handleCount);
    rt.vertexMobility.assign(vertexCount, 1);
    for (size_t i = 0; i < handleCount; ++i) {
        const MeshHandle& h = handles.list[i];
        MeshConstraint c;
        if (h.vertex >= 0) {
            c = {{h.vertex, h.vertex, h.vertex}, {1.0, 0.0, 0.0}, 1.0};
            if (h.rigid)
                rt.vertexMobility[size_t(h.vertex)] = 0;
        } else {
            const int32_t* tri = &rig.triangles[3 * size_t(h.triangle)];
            c = {{tri[0], tri[1], tri[2]}, {h.b0, h.b1, h.b2}, 1.0};
        }
        c.stiffness = h.weight * (weakened[i] ? kWeakenedStiffness : 1.0);
        constraints.push_back(c);
    }

    // Which pins move each handle. A chain's root pin follows only the root
    // pose, so it is never listed; a sample blends its segment's two pins
    // by the smoothstep h = (3 - 2t) t^2.
    std::vector<uint8_t> isRootPin(pinCount, 0);
    for (const RigChain& chain : rig.chains)
        isRootPin[size_t(chain.firstPin)] = 1;
    rt.handlePinStart.assign(handleCount + 1, 0);
    {
        size_t sample = 0;
        auto list = [&](int32_t pin, double w) {
            if (pin >= 0 && size_t(pin) < pinCount && !isRootPin[size_t(pin)]) {
                rt.handlePins.push_back(pin);
                rt.handlePinWeights.push_back(float(w));
            }
        };
        for (size_t h = 0; h < handleCount; ++h) {
            if (handles.kinds[h] == HandleKind::Pin) {
                list(int32_t(h), 1.0);
            } else if (handles.kinds[h] == HandleKind::Sample) {
                const ChainSample& s = rt.samples[sample++];
                const int32_t pin = rig.chains[size_t(s.chain)].firstPin + s.segment;
                const double blend = (3.0 - 2.0 * s.t) * s.t * s.t;
                if (1.0 - blend > 0.0)
                    list(pin, 1.0 - blend);
                if (blend > 0.0)
                    list(pin + 1, blend);
            }
            rt.handlePinStart[h + 1] = int32_t(rt.handlePins.size());
        }
    }
    rt.pinHandleStart.assign(pinCount + 1, 0);
    for (int32_t pin : rt.handlePins)
        ++rt.pinHandleStart[size_t(pin) + 1];
    for (size_t p = 0; p < pinCount; ++p)
        rt.pinHandleStart[p + 1] += rt.pinHandleStart[p];
    rt.pinHandles.resize(rt.handlePins.size());
    rt.pinHandleWeights.resize(rt.handlePins.size());
    {
        std::vector<int32_t> fill(rt.pinHandleStart.begin(), rt.pinHandleStart.end() - 1);
        for (size_t h = 0; h < handleCount; ++h)
            for (int32_t i = rt.handlePinStart[h]; i < rt.handlePinStart[h + 1]; ++i) {
                const size_t at = size_t(fill[size_t(rt.handlePins[size_t(i)])]++);
                rt.pinHandles[at] = int32_t(h);
                rt.pinHandleWeights[at] = rt.handlePinWeights[size_t(i)];
            }
    }

    // Second pass: handles that follow pins and lie within a few edges of
    // each other over the mesh get a distance limit, unless the chain
    // itself already keeps them apart (the mesh path is not much shorter
    // than the path along the chain) or they were a close pair.
    auto pinPull = [&](int32_t h) {
        double sum = 0.0;
        for (int32_t i = rt.handlePinStart[size_t(h)]; i < rt.handlePinStart[size_t(h) + 1]; ++i)
            sum += double(rt.handlePinWeights[size_t(i)]) * double(rt.handlePinWeights[size_t(i)]);
        return sum;
    };
    MeshGeodesicDistances(graph, handles.list, freeFlags, kLimitReachEdges * median, pairs);
    for (const HandlePair& p : pairs) {
        const MeshHandle& a = handles.list[size_t(p.a)];
        const MeshHandle& b = handles.list[size_t(p.b)];
        if (a.chain != -1 && a.chain == b.chain && 2.0 * p.distance + 1e-6 >= std::fabs(a.arc - b.arc))
            continue;
        if (close.count({std::min(p.a, p.b), std::max(p.a, p.b)}))
            continue;
        if (!(pinPull(p.a) + pinPull(p.b) > 1e-4))
            continue;
        rt.distanceLimits.push_back({p.a, p.b, float(p.distance), 0.5f});
    }

    rt.meshEdges.reserve(2 * graph.edgeLower.size());
    rt.edgeRestLengths.reserve(graph.edgeLower.size());
    for (size_t e = 0; e < graph.edgeLower.size(); ++e) {
        rt.meshEdges.push_back(graph.edgeLower[e]);
        rt.meshEdges.push_back(graph.edgeHigher[e]);
        rt.edgeRestLengths.push_back(float(graph.edgeLength[e]));
    }
    rt.medianEdgeLength = float(median);

    rt.ready = rt.meshSystem.Build(restVertices, rig.triangles, constraints, &rt.error);
    return runtime;
}

} // namespace zub
