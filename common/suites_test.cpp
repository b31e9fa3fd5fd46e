/*
 * Checks the suite guards against the test host. ScopedSuite and HoldSuite each acquire the same
 * utility suite and return the host's pointer. Each releases it exactly once, when it is
 * destroyed, in either order. The test then makes acquisition fail, removes the suite, and passes
 * null in_data and a null basic suite. In each of these cases the guard holds nothing and releases
 * nothing, so the host's acquire count does not rise.
 */
#include "common/suites.h"

#include "testhost/testhost.h"

#include <gtest/gtest.h>

namespace zub {
namespace {

using testhost::Host;

constexpr const char* kName = kAEGPUtilitySuite;
constexpr int32_t kVersion = kAEGPUtilitySuiteVersion13;

// Both guards give back exactly what they took, by name and version, and
// nothing when the host gave nothing.
TEST(Suites, GuardsReleaseWhatTheyAcquiredAndNothingElse)
{
    Host host;
    {
        ScopedSuite<AEGP_UtilitySuite13> scoped(&host.in_data, kName, kVersion);
        ASSERT_TRUE(scoped);
        EXPECT_EQ(scoped.get(), host.Suite<AEGP_UtilitySuite13>(kName, kVersion));
        std::unique_ptr<SuiteHolder> held = HoldSuite(host.BasicSuite(), kName, kVersion);
        ASSERT_NE(held, nullptr);
        EXPECT_EQ(held->suite, scoped.get());
        // One acquisition per guard; neither has released yet.
        EXPECT_EQ(host.Acquired(kName, kVersion), 2);
        held.reset();
        // Resetting the unique pointer runs SuiteHolder's destructor while the scoped guard is
        // still alive.
        EXPECT_EQ(host.Released(kName, kVersion), 1);
    }
    EXPECT_EQ(host.Released(kName, kVersion), 2);

    host.FailCall("AcquireSuite", 1, 5);
    host.FailCall("AcquireSuite", 2, 5);
    {
        // Both acquisitions in this block are made to fail, so neither guard has anything to give
        // back.
        ScopedSuite<AEGP_UtilitySuite13> scoped(&host.in_data, kName, kVersion);
        std::unique_ptr<SuiteHolder> held = HoldSuite(host.BasicSuite(), kName, kVersion);
        EXPECT_FALSE(scoped);
        ASSERT_NE(held, nullptr);
        EXPECT_EQ(held->suite, nullptr);
    }
    host.RemoveSuite(kName, kVersion);
    {
        ScopedSuite<AEGP_UtilitySuite13> scoped(&host.in_data, kName, kVersion);
        EXPECT_FALSE(scoped);
        EXPECT_EQ(HoldSuite(nullptr, kName, kVersion)->suite, nullptr);
        EXPECT_FALSE((ScopedSuite<AEGP_UtilitySuite13>(static_cast<const PF_InData*>(nullptr), kName, kVersion)));
    }
    // Still only the two successful acquisitions from the first block, after every failing and
    // missing case.
    EXPECT_EQ(host.Acquired(kName, kVersion), 2);
    EXPECT_EQ(host.Unreleased(), "");
}

}  // namespace
}  // namespace zub
