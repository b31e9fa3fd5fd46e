// ear_clipper.h: triangulates one polygon with holes by ear clipping.
//
//   EarClipper clipper;
//   clipper.Run({outer, hole1, hole2});
//   const std::vector<uint32_t>& triples = clipper.Indices();
//
// Points are numbered ring after ring in the order given. The rings are made
// circular node lists (the outer ring counter-clockwise in a y-up frame,
// holes clockwise, whatever their input direction), each hole is bridged into
// the outer ring at a visible vertex, and ears are clipped one by one; above
// 80 points the ear test looks only at nodes of nearby z-order. When no ear
// is left, the clipper filters repeated and collinear nodes, then cures local
// self-intersections, then splits the polygon along a valid diagonal and
// clips both halves. Every triangle comes out counter-clockwise.
//
// It does not check its answer: a polygon that cannot be resolved yields
// fewer than points + 2 * holes - 2 triangles, and the caller decides. A
// clipper is meant to run once; its nodes live until it is destroyed.
#pragma once

#include "base/types.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zub {

class EarClipper {
public:
    struct Node {
        double x = 0.0;
        double y = 0.0;
        Node* prev = nullptr;
        Node* next = nullptr;
        // The bridge chunk a node belongs to while holes are bridged; its
        // z-order value while ears are clipped.
        int32_t z = 0;
        uint32_t index = 0;  // point index; bit 31 marks a steiner node
        Node* prevZ = nullptr;
        Node* nextZ = nullptr;
    };

    EarClipper() = default;
    EarClipper(const EarClipper&) = delete;
    EarClipper& operator=(const EarClipper&) = delete;

    // Rings: the outer ring first, then the holes.
    void Run(const std::vector<std::vector<Vec2>>& rings);

    // Three point indices per triangle, in the order the triangles were found.
    const std::vector<uint32_t>& Indices() const { return indices_; }

private:
    struct Chunk {
        double minX, minY, maxX, maxY;
        Node* start;
        Node* end;  // the node after the chunk's last node
    };

    Node* LinkRing(const std::vector<Vec2>& points, bool outer);
    Node* BridgeHoles(const std::vector<std::vector<Vec2>>& rings, Node* outer);
    Node* BridgeHole(Node* hole, Node* outer);
    Node* FindBridge(Node* hole, Node* outer);
    Node* SplitRing(Node* a, Node* b);
    Node* FilterRing(Node* start, Node* end);
    void ClipEars(Node* ear);
    bool TestEar(const Node* ear) const;
    bool TestEarIndexed(const Node* ear) const;
    void IndexZOrder(Node* start);
    Node* CureCrossings(Node* start);
    void SplitAndClip(Node* start, std::vector<Node*>& pending);
    bool DiagonalOk(const Node* a, const Node* b) const;
    bool CrossesRing(const Node* a, const Node* b) const;

    // One ring's ear loop; a split pushes its two halves onto `pending`.
    void ClipRing(Node* ear, std::vector<Node*>& pending);
    Node* NewNode(double x, double y, uint32_t index);
    void InsertAfter(Node* node, Node* last);
    void RemoveNode(Node* node);
    void AppendChunks(Node* from, Node* stop);
    void RefreshChunk(Chunk& chunk) const;
    int32_t ZOrder(double x, double y) const;
    void Emit(const Node* a, const Node* b, const Node* c);

    std::vector<uint32_t> indices_;
    uint32_t pointCount_ = 0;
    bool hashing_ = false;
    bool removed_ = false;
    double minX_ = 0.0, maxX_ = 0.0, minY_ = 0.0, maxY_ = 0.0, invSize_ = 0.0;
    // Node pool: blocks of blockSize_ nodes, freed with the clipper.
    std::vector<std::unique_ptr<Node[]>> blocks_;
    size_t blockSize_ = 0;
    size_t blockUsed_ = 0;
    size_t nodeCount_ = 0;
    std::vector<Node*> holeQueue_;
    std::vector<Node*> zScratch_;
    std::vector<Chunk> chunks_;
    bool chunkMaintenance_ = false;
};

} // namespace zub
