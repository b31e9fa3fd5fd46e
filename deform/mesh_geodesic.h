// mesh_geodesic.h: how far apart the rig's handles lie when measured inside
// the mesh, for rig preparation (deform/rig_runtime.h) only.
//
//   zub::MeshGraph graph = zub::BuildMeshGraph(rig.vertices, rig.triangles);
//   std::vector<zub::HandlePair> pairs;
//   zub::MeshGeodesicDistances(graph, handles, freeFlags, limit, pairs);
//
// From every free handle a shortest-path search over the mesh vertices finds
// the other handles within the limit; a pair whose straight segment stays
// inside the mesh gets the straight distance, any other the path length
// (never less than the straight distance), so handles across a gap between
// two parts of the layer are measured around it. Single-threaded, no state;
// the graph and handles must come from a validated rig.
#pragma once

#include "base/types.h"

#include <cstdint>
#include <vector>

namespace zub {

// One handle of rig preparation: a point bound into a triangle (point
// handle) or a mesh vertex (vertex handle).
struct MeshHandle {
    Vec2 rest;                 // rest point
    int32_t triangle = -1;     // -1 for a vertex handle
    int32_t vertex = -1;       // -1 for a point handle
    double b0 = 1.0, b1 = 0.0, b2 = 0.0;  // barycentric weights in the triangle
    double weight = 1.0;
    bool rigid = false;        // moves only with root poses
    int32_t chain = -1;
    double arc = 0.0;          // rest distance from the chain's root along the chain
    int32_t rootChain = -1;    // the chain whose root triangle holds this vertex
};

// The rig mesh as a graph. Triangle neighbour slot k lies across the edge
// from corner k to corner k + 1 (cyclically): the other triangle when
// exactly two share that edge, else -1. Edge lengths are in double from the
// float vertices; unique edges run ascending by (lower, higher).
struct MeshGraph {
    const std::vector<float>* vertices = nullptr;     // x, y pairs
    const std::vector<int32_t>* triangles = nullptr;  // index triples
    int32_t vertexCount = 0;
    int32_t triangleCount = 0;
    std::vector<int32_t> neighbours;             // three per triangle
    std::vector<int32_t> vertexTriangleStart;    // vertexCount + 1
    std::vector<int32_t> vertexTriangles;        // triangle order under each vertex
    std::vector<int32_t> adjacencyStart;         // vertexCount + 1
    std::vector<int32_t> adjacency;              // neighbour vertices
    std::vector<double> adjacencyLength;         // their edge rest lengths
    std::vector<double> largestEdge;             // one per triangle
    std::vector<int32_t> edgeLower;
    std::vector<int32_t> edgeHigher;
    std::vector<double> edgeLength;
};

struct HandlePair {
    int32_t a = 0;
    int32_t b = 0;
    double distance = 0.0;
};

// The lists keep pointers to `vertices` and `triangles`, which must outlive
// the graph. Every index must name a vertex.
MeshGraph BuildMeshGraph(const std::vector<float>& vertices, const std::vector<int32_t>& triangles);

// Pairs (a, b, distance) by a, then b, ascending: a is free (freeFlags[a] !=
// 0), b any other handle found within `limit` over the mesh; two free
// handles pair once, lower index first. A limit of 0 or less reaches only
// the handles that share a vertex with a. pairs is cleared first.
void MeshGeodesicDistances(const MeshGraph& graph, const std::vector<MeshHandle>& handles,
                           const std::vector<uint8_t>& freeFlags, double limit, std::vector<HandlePair>& pairs);

} // namespace zub
