/*
 * Triangulates a polygon with holes by ear clipping and writes index triples into indices_. Each
 * input ring becomes a circular doubly linked list of Nodes, allocated in blocks that never move.
 * Holes are joined to the outer ring in leftmost-first order. Each hole is joined by a two-way
 * bridge found through chunk bounding boxes, with z temporarily holding a chunk number. ClipEars
 * then works through a stack of rings. When no ear is found in a whole lap, it filters degenerate
 * nodes, then cures local crossings, then splits the ring along a valid diagonal. Above 80 input
 * points, ears are tested through a Morton-ordered z list instead of a full walk.
 */
#include "mesh/ear_clipper.h"

#include "common/numeric.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zub {

namespace {

using Node = EarClipper::Node;

// The high bit marks single-point holes, which FilterRing must not remove. The low 31 bits hold
// the input point index.
constexpr uint32_t kSteinerBit = 0x80000000u;
constexpr uint32_t kIndexMask = 0x7fffffffu;
// Hashing turns on when the rings hold more than 80 points in total.
constexpr int32_t kHashingBudget = 80;
constexpr int kChunkNodes = 16;
// 15 bits per axis, so the interleaved code fits in 30 bits and stays a positive int32_t.
constexpr double kZOrderRange = 32767.0;

uint32_t PointIndex(const Node* n) { return n->index & kIndexMask; }
bool IsSteiner(const Node* n) { return (n->index & kSteinerBit) != 0; }

// Negative when p, q, r turn counter-clockwise in a y-up frame.
double Area(const Node* p, const Node* q, const Node* r)
{
    // Zero when the three points are collinear or two coincide.
    return (q->y - p->y) * (r->x - q->x) - (q->x - p->x) * (r->y - q->y);
}

bool Equal(const Node* p, const Node* q) { return p->x == q->x && p->y == q->y; }

bool InTriangle(double ax, double ay, double bx, double by, double cx, double cy, double px, double py)
{
    // Each product pair is compared with >=, so a point on an edge also counts as inside.
    return (cx - px) * (ay - py) >= (ax - px) * (cy - py) && (ax - px) * (by - py) >= (bx - px) * (ay - py) &&
           (bx - px) * (cy - py) >= (cx - px) * (by - py);
}

bool InTriangle(const Node* a, const Node* b, const Node* c, const Node* p)
{
    return InTriangle(a->x, a->y, b->x, b->y, c->x, c->y, p->x, p->y);
}

// The diagonal from a towards b starts inside the polygon at a.
bool InsideCorner(const Node* a, const Node* b)
{
    // A convex corner admits b only on the inner side of both edges. A reflex corner rejects b
    // only when it lies outside both edges.
    if (Area(a->prev, a, a->next) < 0)
        return Area(a, b, a->next) >= 0 && Area(a, a->prev, b) >= 0;
    return Area(a, b, a->prev) < 0 || Area(a, a->next, b) < 0;
}

int Sign(double v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

// Tests only the bounding box. Callers use it after a zero orientation, where it means q lies on
// segment pr.
bool InBox(const Node* p, const Node* q, const Node* r)
{
    return q->x <= std::max(p->x, r->x) && q->x >= std::min(p->x, r->x) && q->y <= std::max(p->y, r->y) &&
           q->y >= std::min(p->y, r->y);
}

// Segments p1-q1 and p2-q2 cross properly; with touching, also when an end
// of one lies on the other.
bool SegmentsCross(const Node* p1, const Node* q1, const Node* p2, const Node* q2, bool touching)
{
    const int o1 = Sign(Area(p1, q1, p2));
    const int o2 = Sign(Area(p1, q1, q2));
    const int o3 = Sign(Area(p2, q2, p1));
    const int o4 = Sign(Area(p2, q2, q1));
    // A proper crossing: each segment's ends lie strictly on opposite sides of the other.
    if (o1 * o2 < 0 && o3 * o4 < 0)
        return true;
    if (!touching)
        return false;
    return (o1 == 0 && InBox(p1, p2, q1)) || (o2 == 0 && InBox(p1, q2, q1)) || (o3 == 0 && InBox(p2, p1, q2)) ||
           (o4 == 0 && InBox(p2, q1, q2));
}

// Hole order: leftmost first; at one point, the node whose edge leaves at
// the smaller angle. This order need not be a strict weak ordering for
// nodes that share a point, so a plain merge sort (which never reads out of
// range whatever the comparison says) sorts the queue.
bool HoleBefore(const Node* a, const Node* b)
{
    if (a->x != b->x)
        return a->x < b->x;
    if (a->y != b->y)
        return a->y < b->y;
    // At a shared point, the outgoing edge directions are compared by cross product, and a
    // zero-length edge sorts first.
    const double dax = a->next->x - a->x, day = a->next->y - a->y;
    const double dbx = b->next->x - b->x, dby = b->next->y - b->y;
    const bool aZero = dax == 0 && day == 0;
    const bool bZero = dbx == 0 && dby == 0;
    if (aZero != bZero)
        return aZero;
    return dax * dby > day * dbx;
}

template <typename Less>
void MergeSort(std::vector<Node*>& items, Less less)
{
    // A bottom-up merge. On ties it takes from the left run, so equal items keep their order.
    // Indices are bounded by mid and hi alone, whatever less returns.
    std::vector<Node*> buffer(items.size());
    for (size_t width = 1; width < items.size(); width *= 2) {
        for (size_t lo = 0; lo < items.size(); lo += 2 * width) {
            const size_t mid = std::min(lo + width, items.size());
            const size_t hi = std::min(lo + 2 * width, items.size());
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi)
                buffer[k++] = less(items[j], items[i]) ? items[j++] : items[i++];
            while (i < mid)
                buffer[k++] = items[i++];
            while (j < hi)
                buffer[k++] = items[j++];
        }
        // Each pass writes every slot of buffer, so swapping hands a full vector to the next pass.
        items.swap(buffer);
    }
}

// A removed node keeps its own links, but its old predecessor no longer points back to it.
bool InRing(const Node* n) { return n->prev->next == n; }

} // namespace

// ---------------------------------------------------------------------------
// Nodes

Node* EarClipper::NewNode(double x, double y, uint32_t index)
{
    // Whole blocks are allocated and never resized, so Node pointers stay valid as more nodes are
    // made. Nodes are never freed one by one.
    if (blocks_.empty() || blockUsed_ == blockSize_) {
        blocks_.push_back(std::make_unique<Node[]>(blockSize_));
        blockUsed_ = 0;
    }
    Node* n = &blocks_.back()[blockUsed_++];
    *n = Node{};
    n->x = x;
    n->y = y;
    n->index = index;
    // nodeCount_ counts every node made, including removed ones.
    ++nodeCount_;
    return n;
}

void EarClipper::InsertAfter(Node* node, Node* last)
{
    // The first node forms a one-node ring.
    if (!last) {
        node->prev = node;
        node->next = node;
    } else {
        node->next = last->next;
        node->prev = last;
        last->next->prev = node;
        last->next = node;
    }
}

void EarClipper::RemoveNode(Node* node)
{
    // The node keeps its prev and next. RefreshChunk relies on this to step past it.
    node->next->prev = node->prev;
    node->prev->next = node->next;
    if (node->prevZ)
        node->prevZ->nextZ = node->nextZ;
    if (node->nextZ)
        node->nextZ->prevZ = node->prevZ;
    // While holes are being bridged, z is a chunk number. The predecessor's chunk box grows to
    // take in the successor, so the box still covers the new edge.
    if (chunkMaintenance_) {
        // The predecessor's edge now reaches the successor.
        const Node* pred = node->prev;
        const Node* succ = node->next;
        if (pred->z >= 0 && size_t(pred->z) < chunks_.size()) {
            Chunk& c = chunks_[size_t(pred->z)];
            c.minX = std::min(c.minX, succ->x);
            c.minY = std::min(c.minY, succ->y);
            c.maxX = std::max(c.maxX, succ->x);
            c.maxY = std::max(c.maxY, succ->y);
        }
    }
}

void EarClipper::Emit(const Node* a, const Node* b, const Node* c)
{
    indices_.push_back(PointIndex(a));
    indices_.push_back(PointIndex(b));
    indices_.push_back(PointIndex(c));
}

// Interleaves the bits of the two quantized coordinates, with X in even bits and Y in odd bits.
// For example, X = 3 spreads to 5 and Y = 1 shifts to 2, giving 7.
int32_t EarClipper::ZOrder(double x, double y) const
{
    // Coordinates inside the bounds map to 0 .. 32767; the clamp only keeps
    // rounding (and input that is not a number) away from the conversion.
    uint32_t X = uint32_t(Clamp(std::trunc((x - minX_) * invSize_), 0.0, kZOrderRange));
    uint32_t Y = uint32_t(Clamp(std::trunc((y - minY_) * invSize_), 0.0, kZOrderRange));
    X = (X | (X << 8)) & 0x00FF00FFu;
    X = (X | (X << 4)) & 0x0F0F0F0Fu;
    X = (X | (X << 2)) & 0x33333333u;
    X = (X | (X << 1)) & 0x55555555u;
    Y = (Y | (Y << 8)) & 0x00FF00FFu;
    Y = (Y | (Y << 4)) & 0x0F0F0F0Fu;
    Y = (Y | (Y << 2)) & 0x33333333u;
    Y = (Y | (Y << 1)) & 0x55555555u;
    return int32_t(X | (Y << 1));
}

// ---------------------------------------------------------------------------
// Run

void EarClipper::Run(const std::vector<std::vector<Vec2>>& rings)
{
    // Output and per-run state are reset on each call. Allocated blocks are kept.
    indices_.clear();
    pointCount_ = 0;
    holeQueue_.clear();
    chunks_.clear();
    chunkMaintenance_ = false;
    if (rings.empty())
        return;

    // counted stops at the ring that exhausts the budget. So unless hashing is on and more than
    // 171 points are counted, the first block holds 256 nodes. For example, 400 counted points
    // give blocks of 600.
    int64_t budget = kHashingBudget;
    int64_t counted = 0;
    for (const auto& ring : rings) {
        budget -= int64_t(ring.size());
        counted += int64_t(ring.size());
        if (budget < 0)
            break;
    }
    hashing_ = budget < 0;

    if (blocks_.empty())
        blockSize_ = 3 * counted > 513 ? size_t(3 * counted / 2) : 256;

    Node* outer = LinkRing(rings[0], true);
    // A ring of one or two nodes has prev == next and cannot form a triangle.
    if (!outer || outer->prev == outer->next)
        return;
    if (rings.size() > 1)
        outer = BridgeHoles(rings, outer);

    // Bounds are taken after bridging, so hole nodes fall inside the z range as well. When every
    // point coincides, invSize_ is 0 and every code is 0.
    if (hashing_) {
        minX_ = maxX_ = outer->x;
        minY_ = maxY_ = outer->y;
        for (const Node* p = outer->next; p != outer; p = p->next) {
            minX_ = std::min(minX_, p->x);
            minY_ = std::min(minY_, p->y);
            maxX_ = std::max(maxX_, p->x);
            maxY_ = std::max(maxY_, p->y);
        }
        const double size = std::max(maxX_ - minX_, maxY_ - minY_);
        invSize_ = size != 0.0 ? kZOrderRange / size : 0.0;
    }

    ClipEars(outer);
}

Node* EarClipper::LinkRing(const std::vector<Vec2>& points, bool outer)
{
    const size_t n = points.size();
    if (n == 0)
        return nullptr;
    // Shoelace sum. A y-up counter-clockwise square (0,0),(1,0),(1,1),(0,1) gives +2. The outer
    // ring is linked counter-clockwise and holes clockwise.
    double sum = 0.0;
    for (size_t i = 0, j = n - 1; i < n; j = i++)
        sum += (points[j].x - points[i].x) * (points[i].y + points[j].y);

    Node* last = nullptr;
    if (outer == (sum > 0)) {
        for (size_t i = 0; i < n; ++i) {
            Node* node = NewNode(points[i].x, points[i].y, pointCount_ + uint32_t(i));
            InsertAfter(node, last);
            last = node;
        }
    } else {
        // The ring is linked in reverse, but each node keeps its input index, so emitted indices
        // still refer to the caller's points.
        for (size_t i = n; i-- > 0;) {
            Node* node = NewNode(points[i].x, points[i].y, pointCount_ + uint32_t(i));
            InsertAfter(node, last);
            last = node;
        }
    }
    // last->next is the first node, so a ring that repeats its first point at the end loses the
    // copy.
    if (last != last->next && Equal(last, last->next)) {
        Node* first = last->next;
        RemoveNode(last);
        last = first;
    }
    // The count advances by n even when a duplicate was dropped, keeping indices aligned with the
    // concatenated input.
    pointCount_ += uint32_t(n);
    return last;
}

// ---------------------------------------------------------------------------
// Holes

void EarClipper::AppendChunks(Node* from, Node* stop)
{
    // Runs of at most 16 nodes along `next`; each chunk's box holds its nodes
    // and the node after its last one.
    Node* p = from;
    do {
        Chunk c;
        c.start = p;
        c.minX = c.maxX = p->x;
        c.minY = c.maxY = p->y;
        const int32_t number = int32_t(chunks_.size());
        int count = 0;
        do {
            p->z = number;
            c.minX = std::min(c.minX, p->x);
            c.minY = std::min(c.minY, p->y);
            c.maxX = std::max(c.maxX, p->x);
            c.maxY = std::max(c.maxY, p->y);
            p = p->next;
            ++count;
        } while (count < kChunkNodes && p != stop);
        // end is the node after the run's last node and is included in the box, so the box covers
        // the run's final edge.
        c.end = p;
        c.minX = std::min(c.minX, p->x);
        c.minY = std::min(c.minY, p->y);
        c.maxX = std::max(c.maxX, p->x);
        c.maxY = std::max(c.maxY, p->y);
        chunks_.push_back(c);
    } while (p != stop);
}

void EarClipper::RefreshChunk(Chunk& chunk) const
{
    // Removed nodes keep their links, and each leads on to a node removed
    // later or to one still in the ring.
    while (!InRing(chunk.start))
        chunk.start = chunk.start->next;
    while (!InRing(chunk.end))
        chunk.end = chunk.end->next;
}

Node* EarClipper::BridgeHoles(const std::vector<std::vector<Vec2>>& rings, Node* outer)
{
    for (size_t r = 1; r < rings.size(); ++r) {
        Node* list = LinkRing(rings[r], false);
        if (!list)
            continue;
        // A hole of one point becomes a Steiner node, so FilterRing keeps it once it is bridged.
        if (list == list->next)
            list->index |= kSteinerBit;
        Node* leftmost = list;
        for (Node* p = list->next; p != list; p = p->next)
            if (p->x < leftmost->x || (p->x == leftmost->x && p->y < leftmost->y))
                leftmost = p;
        holeQueue_.push_back(leftmost);
    }
    MergeSort(holeQueue_, HoleBefore);

    // Chunks cover only the outer ring at first. Each bridged hole appends its own chunks.
    chunks_.clear();
    AppendChunks(outer, outer);
    chunkMaintenance_ = true;
    for (Node* hole : holeQueue_)
        outer = BridgeHole(hole, outer);
    // After bridging, z is free. IndexZOrder later overwrites it with Morton codes.
    chunkMaintenance_ = false;
    return FilterRing(outer, nullptr);
}

Node* EarClipper::BridgeHole(Node* hole, Node* outer)
{
    Node* bridge = FindBridge(hole, outer);
    // When no bridge is found, the hole stays outside the ring and yields no triangles.
    if (!bridge)
        return outer;
    Node* b2 = SplitRing(bridge, hole);
    // The new chunks cover the path from bridge through the hole's nodes and both copies, stopping
    // at bridge's old successor.
    AppendChunks(bridge, b2->next->next);
    // Only the short stretches around the two new bridge edges are filtered.
    FilterRing(b2, b2->next);
    return FilterRing(bridge, bridge->next);
}

Node* EarClipper::FindBridge(Node* h, Node* o)
{
    if (Equal(h, o))
        return o;

    // A walk from a chunk's start to its end stays within one ring, so it
    // never takes more steps than there are nodes.
    const size_t walkLimit = nodeCount_ + 1;

    // Nearest edge to the left of the hole's leftmost point on its row.
    double qx = std::numeric_limits<double>::lowest();
    Node* m = nullptr;
    for (Chunk& chunk : chunks_) {
        // Skips a chunk whose box cannot contain an edge crossing h's row between the best hit so
        // far and h.
        if (!(chunk.minY <= h->y && h->y <= chunk.maxY && chunk.minX <= h->x && qx < chunk.maxX))
            continue;
        RefreshChunk(chunk);
        // A chunk that spans a whole small ring starts and ends at one node:
        // the walk visits its start before it tests for the end.
        Node* p = chunk.start;
        size_t steps = 0;
        do {
            Node* n = p->next;
            if (Equal(n, h))
                return n;
            // Only edges going from p at or above the row to n at or below it count. Horizontal
            // edges are skipped, which also keeps the division below nonzero.
            if (p->y >= h->y && h->y >= n->y && n->y != p->y) {
                // For example, p = (0, 10), n = (4, 0) and h->y = 5 give x = 0 + (5 - 10) * 4 /
                // -10 = 2.
                const double x = p->x + (h->y - p->y) * (n->x - p->x) / (n->y - p->y);
                if (x <= h->x && x > qx) {
                    // m is the hit edge's endpoint with the smaller x.
                    m = p->x < n->x ? p : n;
                    if (x == h->x)
                        return m;
                    qx = x;
                }
            }
            p = n;
        } while (p != chunk.end && ++steps < walkLimit);
    }
    if (!m)
        return nullptr;

    // Among the nodes inside the triangle (hole point, edge hit, m), the one
    // that makes the smallest angle with the row.
    const double mx = m->x, my = m->y;
    // The triangle's corners are ordered by whether h lies below or above m, so InTriangle's
    // orientation holds either way.
    const double ax = h->y < my ? h->x : qx;
    const double cx = h->y < my ? qx : h->x;
    Node* c = m;
    double tanMin = std::numeric_limits<double>::max();
    for (Chunk& chunk : chunks_) {
        if (!(chunk.maxX >= mx && chunk.minX <= h->x && chunk.maxY >= std::min(my, h->y) &&
              chunk.minY <= std::max(my, h->y)))
            continue;
        RefreshChunk(chunk);
        Node* p = chunk.start;
        size_t steps = 0;
        do {
            const bool candidate = mx <= p->x && p->x < h->x && InTriangle(ax, h->y, mx, my, cx, h->y, p->x, p->y) &&
                                   (InsideCorner(p, h) || (p->y == h->y && p->next->y == h->y && p->next->x > h->x));
            if (candidate) {
                // dx is positive here because p->x < h->x.
                const double t = std::fabs(h->y - p->y) / (h->x - p->x);
                // Ties go to the node further right. At the same point, they go to the one whose
                // sectors place p's edges inside c's.
                if (t < tanMin ||
                    (t == tanMin && (p->x > c->x || (p->x == c->x && Area(c->prev, c, p->prev) < 0 &&
                                                     Area(p->next, c, c->next) < 0)))) {
                    c = p;
                    tanMin = t;
                }
            }
            p = p->next;
        } while (p != chunk.end && ++steps < walkLimit);
    }
    return c;
}

Node* EarClipper::SplitRing(Node* a, Node* b)
{
    // The copies drop the Steiner bit.
    Node* a2 = NewNode(a->x, a->y, a->index & kIndexMask);
    Node* b2 = NewNode(b->x, b->y, b->index & kIndexMask);
    Node* an = a->next;
    Node* bp = b->prev;
    // Afterwards the rings run a → b and bp → b2 → a2 → an. Within one ring this splits it in two,
    // and across two rings it joins them through a bridge used in both directions.
    a->next = b;
    b->prev = a;
    a2->next = an;
    an->prev = a2;
    b2->next = a2;
    a2->prev = b2;
    bp->next = b2;
    b2->prev = bp;
    return b2;
}

Node* EarClipper::FilterRing(Node* start, Node* end)
{
    if (!start)
        return nullptr;
    const bool bounded = end != nullptr;
    Node* e = bounded ? end : start;
    Node* p = start;
    for (;;) {
        // Drops duplicate and collinear nodes, but never a Steiner node or the last remaining
        // node.
        if (p->next != p && !IsSteiner(p) && (Equal(p, p->next) || Area(p->prev, p, p->next) == 0)) {
            // Without a bound, the stop moves back after each removal, so a full clean lap is
            // needed before returning.
            if (!bounded || p == e)
                e = p->prev;
            removed_ = true;
            RemoveNode(p);
            // Steps back so that the predecessor, which may have just become collinear, is checked
            // again.
            p = p->prev;
            continue;
        }
        if (bounded) {
            if (p == e)
                return e;
            p = p->next;
        } else {
            p = p->next;
            if (p == e)
                return e;
        }
    }
}

// ---------------------------------------------------------------------------
// Ears

void EarClipper::IndexZOrder(Node* start)
{
    zScratch_.clear();
    Node* p = start;
    do {
        // Opens the ring into a list through prevZ and nextZ, then re-links that list in z order.
        p->z = ZOrder(p->x, p->y);
        p->prevZ = p->prev;
        p->nextZ = p->next;
        p = p->next;
    } while (p != start);
    start->prevZ->nextZ = nullptr;
    start->prevZ = nullptr;

    for (Node* q = start; q; q = q->nextZ)
        zScratch_.push_back(q);
    // The stable sort keeps ring order among equal codes, so results do not depend on sort
    // internals.
    std::stable_sort(zScratch_.begin(), zScratch_.end(), [](const Node* a, const Node* b) { return a->z < b->z; });
    for (size_t i = 0; i < zScratch_.size(); ++i) {
        zScratch_[i]->prevZ = i > 0 ? zScratch_[i - 1] : nullptr;
        zScratch_[i]->nextZ = i + 1 < zScratch_.size() ? zScratch_[i + 1] : nullptr;
    }
}

void EarClipper::ClipEars(Node* ear)
{
    // A split clips its first half completely before its second; the halves
    // wait on this stack so that no input can nest calls deeply.
    std::vector<Node*> pending;
    // The stack is last-in first-out, so the half pushed last is clipped first.
    pending.push_back(ear);
    while (!pending.empty()) {
        Node* next = pending.back();
        pending.pop_back();
        ClipRing(next, pending);
    }
}

void EarClipper::ClipRing(Node* ear, std::vector<Node*>& pending)
{
    if (!ear)
        return;
    // Every ring popped from the stack, including split halves, gets a fresh z list.
    if (hashing_)
        IndexZOrder(ear);
    if (ear->prev == ear->next)
        return;

    bool cured = false;
    Node* stop = ear;
    for (;;) {
        Node* prev = ear->prev;
        Node* next = ear->next;
        // A negative Area means a convex corner, which is the only kind that can be an ear.
        if (Area(prev, ear, next) < 0 && (hashing_ ? TestEarIndexed(ear) : TestEar(ear))) {
            Emit(prev, ear, next);
            RemoveNode(ear);
            // After a clip, a lap without progress is counted again from the new neighbour.
            stop = next;
            ear = next;
        } else if (next == stop) {
            removed_ = false;
            // After a full lap with no ear, the ring is filtered first. If filtering removed
            // nothing, the first time crossings are cured, and the second time the ring is split.
            next = FilterRing(next, nullptr);
            stop = next;
            if (!removed_) {
                if (cured) {
                    SplitAndClip(next, pending);
                    return;
                }
                next = CureCrossings(next);
                cured = true;
                stop = next;
            }
            ear = next;
        } else {
            ear = next;
        }
        if (ear->prev == ear->next)
            return;
    }
}

bool EarClipper::TestEar(const Node* ear) const
{
    const Node* a = ear->prev;
    const Node* b = ear;
    const Node* c = ear->next;
    // Three nodes left: the triangle is itself an ear.
    if (c->next == a)
        return true;
    const double x0 = std::min({a->x, b->x, c->x}), y0 = std::min({a->y, b->y, c->y});
    const double x1 = std::max({a->x, b->x, c->x}), y1 = std::max({a->y, b->y, c->y});
    for (const Node* p = c->next; p != a; p = p->next) {
        // Only a reflex or flat node inside the triangle blocks the ear. Nodes at a's point are
        // skipped, because bridge copies share it.
        if (p->x >= x0 && p->x <= x1 && p->y >= y0 && p->y <= y1 && !Equal(p, a) && InTriangle(a, b, c, p) &&
            Area(p->prev, p, p->next) >= 0)
            return false;
    }
    return true;
}

bool EarClipper::TestEarIndexed(const Node* ear) const
{
    const Node* a = ear->prev;
    const Node* b = ear;
    const Node* c = ear->next;
    const double x0 = std::min({a->x, b->x, c->x}), y0 = std::min({a->y, b->y, c->y});
    const double x1 = std::max({a->x, b->x, c->x}), y1 = std::max({a->y, b->y, c->y});
    // Every point in the triangle's box has a Morton code between those of its two corners, so the
    // walks stop outside that range.
    const int32_t minZ = ZOrder(x0, y0);
    const int32_t maxZ = ZOrder(x1, y1);
    auto blocks = [&](const Node* p) {
        return p != c && p->x >= x0 && p->x <= x1 && p->y >= y0 && p->y <= y1 && !Equal(p, a) &&
               InTriangle(a, b, c, p) && Area(p->prev, p, p->next) >= 0;
    };
    // The walks start from the ear's own z neighbours, so the ear itself is never tested.
    for (const Node* p = ear->nextZ; p && p->z <= maxZ; p = p->nextZ)
        if (blocks(p))
            return false;
    for (const Node* p = ear->prevZ; p && p->z >= minZ; p = p->prevZ)
        if (blocks(p))
            return false;
    return true;
}

Node* EarClipper::CureCrossings(Node* start)
{
    Node* p = start;
    bool changed = false;
    do {
        Node* a = p->prev;
        Node* b = p->next->next;
        // Where edge a-p crosses edge p.next-b and a-b opens inward at both ends, triangle (a, p,
        // b) is emitted and the two middle nodes are removed.
        if (SegmentsCross(a, p, p->next, b, false) && InsideCorner(a, b) && InsideCorner(b, a)) {
            Emit(a, p, b);
            Node* pn = p->next;
            RemoveNode(p);
            RemoveNode(pn);
            changed = true;
            // The lap restarts from b, so it ends only after a full pass with no cure.
            start = p = b;
        }
        p = p->next;
    } while (p != start);
    return changed ? FilterRing(p, nullptr) : p;
}

void EarClipper::SplitAndClip(Node* start, std::vector<Node*>& pending)
{
    Node* a = start;
    do {
        // b starts two nodes after a and stops before a->prev, so a's neighbours are never
        // candidates.
        for (Node* b = a->next->next; b != a->prev; b = b->next) {
            if (PointIndex(a) != PointIndex(b) && DiagonalOk(a, b)) {
                Node* c = SplitRing(a, b);
                a = FilterRing(a, a->next);
                c = FilterRing(c, c->next);
                // The half holding a is pushed last, so it is clipped first. If no diagonal
                // passes, nothing is pushed and the ring yields no more triangles.
                pending.push_back(c);
                pending.push_back(a);
                return;
            }
        }
        a = a->next;
    } while (a != start);
}

bool EarClipper::DiagonalOk(const Node* a, const Node* b) const
{
    // When a and b sit at the same point and both corners are reflex, the diagonal needs only to
    // cross no edge.
    const bool zeroCase = Equal(a, b) && Area(a->prev, a, a->next) > 0 && Area(b->prev, b, b->next) > 0;
    if (PointIndex(a->next) == PointIndex(b))
        return false;
    if (zeroCase)
        return !CrossesRing(a, b);
    if (!InsideCorner(a, b) || !InsideCorner(b, a))
        return false;
    // Rejects a diagonal when a->prev, a, b->prev and b all lie on one line.
    if (Area(a->prev, a, b->prev) == 0 && Area(a, b->prev, b) == 0)
        return false;
    if (CrossesRing(a, b))
        return false;
    // The diagonal's midpoint must lie inside the ring (even-odd).
    const double px = (a->x + b->x) * 0.5;
    const double py = (a->y + b->y) * 0.5;
    bool inside = false;
    const Node* p = a;
    do {
        const Node* n = p->next;
        // A ray towards +x. The strict side test on py ensures n->y differs from p->y before the
        // division.
        if ((py < p->y) != (py < n->y) && px < (py - p->y) * (n->x - p->x) / (n->y - p->y) + p->x)
            inside = !inside;
        p = n;
    } while (p != a);
    return inside;
}

bool EarClipper::CrossesRing(const Node* a, const Node* b) const
{
    const double x0 = std::min(a->x, b->x), x1 = std::max(a->x, b->x);
    const double y0 = std::min(a->y, b->y), y1 = std::max(a->y, b->y);
    const uint32_t ia = PointIndex(a), ib = PointIndex(b);
    const Node* p = a;
    do {
        const Node* n = p->next;
        // Edges wholly beside the diagonal's box on any side are skipped.
        const bool outside = (p->x > x1 && n->x > x1) || (p->x < x0 && n->x < x0) || (p->y > y1 && n->y > y1) ||
                             (p->y < y0 && n->y < y0);
        if (!outside) {
            const uint32_t ip = PointIndex(p), in = PointIndex(n);
            // Edges that touch a's or b's input point, including bridge copies, are not counted.
            // Otherwise touching counts as crossing.
            if (ip != ia && ip != ib && in != ia && in != ib && SegmentsCross(p, n, a, b, true))
                return true;
        }
        p = n;
    } while (p != a);
    return false;
}

} // namespace zub
