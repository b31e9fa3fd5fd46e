// Hand-built meshes for the deformation tests.
#pragma once

#include "base/types.h"
#include "mesh/mesh_query.h"
#include "rig/rig.h"

#include <cstdint>
#include <random>
#include <vector>

namespace zub::testing {

struct GridMesh {
    std::vector<Vec2> rest;
    std::vector<int> triangles;
};

// cols x rows cells of `size`, starting at `origin`, each split along its
// rising diagonal into (v00, v10, v11) and (v00, v11, v01); vertex
// r * (cols + 1) + c sits at origin + (c, r) * size, moved by up to
// `jitter` cells when it is an interior vertex (below 0.25 every triangle
// stays positive).
inline GridMesh MakeGrid(int cols, int rows, double size = 1.0, Vec2 origin = {}, double jitter = 0.0,
                         uint32_t seed = 1)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> j(-jitter, jitter);
    GridMesh m;
    for (int r = 0; r <= rows; ++r)
        for (int c = 0; c <= cols; ++c) {
            const bool inner = jitter > 0.0 && r > 0 && r < rows && c > 0 && c < cols;
            const double dx = inner ? j(rng) : 0.0, dy = inner ? j(rng) : 0.0;
            m.rest.push_back({origin.x + (c + dx) * size, origin.y + (r + dy) * size});
        }
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const int v00 = r * (cols + 1) + c, v10 = v00 + 1, v01 = v00 + cols + 1, v11 = v01 + 1;
            m.triangles.insert(m.triangles.end(), {v00, v10, v11, v00, v11, v01});
        }
    return m;
}

// Two meshes side by side as one vertex and triangle list.
inline GridMesh Concatenate(const GridMesh& a, const GridMesh& b)
{
    GridMesh m = a;
    const int offset = int(a.rest.size());
    m.rest.insert(m.rest.end(), b.rest.begin(), b.rest.end());
    for (int i : b.triangles)
        m.triangles.push_back(i + offset);
    return m;
}

// The rig form of a mesh: float x, y pairs and int32 triples.
inline Rig RigFromMesh(const GridMesh& m)
{
    Rig rig;
    for (const Vec2& p : m.rest) {
        rig.vertices.push_back(float(p.x));
        rig.vertices.push_back(float(p.y));
    }
    rig.triangles.assign(m.triangles.begin(), m.triangles.end());
    return rig;
}

// Appends a chain of pins at the given points, each bound to the mesh where
// it lies (triangle -1 when it lies on none, which fails validation).
inline void AddChain(Rig& rig, const std::vector<Vec2>& points)
{
    rig.chains.push_back({int32_t(rig.pins.size()), int32_t(points.size())});
    for (const Vec2& p : points) {
        float b[3] = {1.0f, 0.0f, 0.0f};
        const int32_t t = LocatePointInMesh(rig.vertices, rig.triangles, float(p.x), float(p.y), b);
        rig.pins.push_back({float(p.x), float(p.y), t, b[0], b[1], b[2]});
    }
}

} // namespace zub::testing
