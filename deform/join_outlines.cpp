/*
 * Copies every polyline, then extends both chains of each joint pair that PairChainJoints yields
 * by the partner's points in reverse order.
 */
#include "deform/rig_runtime.h"

#include "sim/chain_set.h"

namespace zub {

void JoinPairedOutlines(const std::vector<std::vector<Vec2>>& polylines, const std::vector<ChainJoint>* joints,
                        std::vector<std::vector<Vec2>>& out)
{
    out = polylines;
    for (const ChainJoint& j : PairChainJoints(polylines, joints)) {
        const std::vector<Vec2>& a = polylines[size_t(j.chainA)];
        const std::vector<Vec2>& b = polylines[size_t(j.chainB)];
        // Each continues through the shared tip into its partner, root last.
        out[size_t(j.chainA)].insert(out[size_t(j.chainA)].end(), b.rbegin() + 1, b.rend());
        out[size_t(j.chainB)].insert(out[size_t(j.chainB)].end(), a.rbegin() + 1, a.rend());
    }
}

} // namespace zub
