// The Global Controls link through the stand-in host: names, finding the
// Global Controls layer, writing and counting the link expressions.
#include "common/global_link.h"

#include "testhost/host_test_util.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace zub {
namespace {

using ::testing::Contains;
using testhost::TestEffect;
using testhost::TestLayer;

// A nonzero plugin ID; several tests pass 0 in its place to show that a zero ID gives an empty
// layer name, finds no Global Controls layer and links nothing.
constexpr AEGP_PluginID kId = 0x2A;

// Copies each byte into one UTF-16 unit, so it is only right for ASCII input such as the names
// "GC" and "Q\"uote" used with it here; it lets UTF-8 link texts be compared with the host's
// UTF-16 expressions.
std::u16string Widen(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// Each test starts from the host's one comp holding host.layer, with both effect kinds installed;
// effect references handed out through Ref are kept in refs until TearDown.
class GlobalLinkTest : public testhost::HostTest {
protected:
    // Every reference from Ref is given back before the base TearDown runs, and only then is the
    // bad-reference count checked.
    void TearDown() override
    {
        for (AEGP_EffectRefH ref : refs)
            host.TakeBack("effect", ref);
        HostTest::TearDown();
        // The code under test must never have made a host call with a reference the host did not
        // recognise.
        EXPECT_EQ(host.BadReferenceCalls(), 0);
    }

    // A main effect (98 streams) or a Global Controls effect on a layer.
    TestEffect& Main(TestLayer& layer) { return layer.AddEffect(mainKey, kMainEffectStreamCount); }
    // 50 streams is enough for a Global Controls effect here; a main effect gets the full
    // kMainEffectStreamCount because LinkEffect refuses one with fewer than 98.
    TestEffect& Global(TestLayer& layer) { return layer.AddEffect(globalKey, 50); }

    // A reference to an effect as the host hands one out; given back at
    // the end of the test.
    AEGP_EffectRefH Ref(TestEffect& effect)
    {
        // HandOut registers the effect's address as an "effect" reference; the copy kept in refs
        // is what TearDown takes back.
        refs.push_back(static_cast<AEGP_EffectRefH>(host.HandOut("effect", &effect)));
        return refs.back();
    }

    // The handle holds exactly the given bytes with no zero added, which is what lets
    // MemHandleText check a read that stops at the handle's end.
    AEGP_MemHandle Bytes(const std::string& bytes)
    {
        return static_cast<AEGP_MemHandle>(host.HandOut("memory", nullptr, {bytes.begin(), bytes.end()}));
    }

    // Both handles are the addresses of the host's own objects, so a returned handle can be
    // compared directly with Handle(second) or Comp().
    AEGP_CompH Comp() { return reinterpret_cast<AEGP_CompH>(&host.comp); }
    AEGP_LayerH Handle(TestLayer& layer) { return reinterpret_cast<AEGP_LayerH>(&layer); }

    std::vector<std::string> Messages() { return temp.LogMessages(); }

    // Members are initialised after the base fixture has built the host, so these installs land in
    // the host used by every test.
    AEGP_InstalledEffectKey mainKey = host.Install(kMainEffectMatchName);
    AEGP_InstalledEffectKey globalKey = host.Install(kGlobalEffectMatchName);
    std::vector<AEGP_EffectRefH> refs;
};

// MemHandleToUtf8 copies bytes up to the first zero or the end of the handle, and returns "" for a
// null handle, an empty one or a failed lock.
TEST_F(GlobalLinkTest, MemHandleText)
{
    EXPECT_EQ(MemHandleToUtf8(&host.in_data, nullptr), "");
    EXPECT_EQ(MemHandleToUtf8(&host.in_data, Bytes(std::string("abc\0def", 7))), "abc");
    EXPECT_EQ(MemHandleToUtf8(&host.in_data, Bytes("no zero")), "no zero");  // stops at the handle's end
    EXPECT_EQ(MemHandleToUtf8(&host.in_data, Bytes("")), "");
    host.FailCall("AEGP_LockMemHandle", 1, 5);
    EXPECT_EQ(MemHandleToUtf8(&host.in_data, Bytes("locked")), "");
    // Even after the failed lock, no memory handle is left live, so the handle is disposed of on
    // every path while the Memory suite is there.
    EXPECT_EQ(host.Live("memory"), 0);

    // Without the Memory suite the handle is left alone.
    host.RemoveSuite(kAEGPMemorySuite, kAEGPMemorySuiteVersion1);
    const AEGP_MemHandle kept = Bytes("kept");
    EXPECT_EQ(MemHandleToUtf8(&host.in_data, kept), "");
    EXPECT_EQ(host.Live("memory"), 1);
    // The code could not dispose of this handle, so the test gives it back itself.
    host.TakeBack("memory", kept);
}

// The layer's own name wins over its source name, and the result is cut to 400 UTF-16 units
// without splitting a surrogate pair.
TEST_F(GlobalLinkTest, LayerNames)
{
    const std::u16string long500(500, u'n');
    // 399 units of 'p', then a surrogate pair in units 399 and 400, then "tail": the pair
    // straddles the limit, so it is kept whole as its four-byte UTF-8 form, the result is 401
    // units long, and "tail" is dropped.
    std::u16string pairAtLimit(399, u'p');
    for (const char16_t unit : std::u16string_view(u"\U0001F600tail"))
        pairAtLimit.push_back(unit);
    const std::string long400(400, 'n');
    const std::string pairKept = std::string(399, 'p').append("\xF0\x9F\x98\x80");
    const struct {
        const char* label;
        std::u16string_view name, source;
        bool unterminated;
        std::string_view out;
    } cases[] = {
        {"own name", u"Hair \u00E9", u"hair.png", false, "Hair \xC3\xA9"},
        {"source name when the own is empty", u"", u"hair.png", false, "hair.png"},
        {"neither", u"", u"", false, ""},
        {"texts without their zero", u"Tail", u"", true, "Tail"},
        {"400 units", long500, u"", false, long400},
        {"a pair across the limit stays whole", pairAtLimit, u"", false, pairKept},
        {"a pair cut by the handle's end", u"ab\xD83D", u"", true, "ab\xED\xA0\xBD"},
    };
    for (const auto& c : cases) {
        host.layer.Named(std::u16string(c.name), std::u16string(c.source));
        // With unterminated texts the host hands back names without a trailing zero, so the reader
        // has to stop at the handle's end.
        host.unterminatedTexts = c.unterminated;
        EXPECT_EQ(LayerNameUtf8(&host.in_data, kId, Handle(host.layer)), c.out) << c.label;
    }
    host.unterminatedTexts = false;
    host.layer.Named(u"L");
    // A null layer, a zero plugin ID, a failing name call and a missing function pointer all give
    // "", and none of them leaves a memory handle live.
    EXPECT_EQ(LayerNameUtf8(&host.in_data, kId, nullptr), "");
    EXPECT_EQ(LayerNameUtf8(&host.in_data, 0, Handle(host.layer)), "");
    host.FailCall("AEGP_GetLayerName", 1, 7);
    EXPECT_EQ(LayerNameUtf8(&host.in_data, kId, Handle(host.layer)), "");
    host.Suite<AEGP_LayerSuite15>(kAEGPLayerSuite, kAEGPLayerSuiteVersion15)->AEGP_GetLayerName = nullptr;
    EXPECT_EQ(LayerNameUtf8(&host.in_data, kId, Handle(host.layer)), "");
    EXPECT_EQ(host.Live("memory"), 0);
}

// GetOwnComp returns the comp that holds the effect's layer and, when asked, also reports that
// layer; if either call fails it returns null and leaves the layer null.
TEST_F(GlobalLinkTest, OwnComp)
{
    AEGP_LayerH layer = nullptr;
    EXPECT_EQ(GetOwnComp(&host.in_data, &layer), Comp());
    EXPECT_EQ(layer, Handle(host.layer));
    EXPECT_EQ(GetOwnComp(&host.in_data), Comp());

    for (const char* call : {"AEGP_GetEffectLayer", "AEGP_GetLayerParentComp"}) {
        layer = nullptr;
        host.FailCall(call, 1, 9);
        EXPECT_EQ(GetOwnComp(&host.in_data, &layer), nullptr) << call;
        EXPECT_EQ(layer, nullptr) << call;
    }
    host.RemoveSuite(kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1);
    EXPECT_EQ(GetOwnComp(&host.in_data, &layer), nullptr);
    EXPECT_EQ(GetOwnComp(nullptr, &layer), nullptr);
}

TEST_F(GlobalLinkTest, CompItemId)
{
    host.comp.itemId = 812;
    AEGP_ItemID id = 0;
    EXPECT_TRUE(CompItemId(&host.in_data, Comp(), id));
    EXPECT_EQ(id, 812);

    // The failures add up: once GetItemID is nulled it stays null, so the last case fails with two
    // suites broken.
    const std::function<void()> failures[] = {
        [&] { host.FailCall("AEGP_GetItemFromComp", 1, 9); },
        [&] { host.FailCall("AEGP_GetItemID", 1, 9); },
        [&] { host.Suite<AEGP_ItemSuite14>(kAEGPItemSuite, kAEGPItemSuiteVersion14)->AEGP_GetItemID = nullptr; },
        [&] { host.RemoveSuite(kAEGPCompSuite, kAEGPCompSuiteVersion25); },
    };
    for (const auto& fail : failures) {
        fail();
        id = 5;
        EXPECT_FALSE(CompItemId(&host.in_data, Comp(), id));
        // CompItemId writes the id only when it succeeds, so a failure leaves the caller's 5 in
        // place.
        EXPECT_EQ(id, 5) << "left untouched";
    }
    EXPECT_FALSE(CompItemId(&host.in_data, nullptr, id));
    EXPECT_FALSE(CompItemId(nullptr, Comp(), id));
}

// IsGlobalControlsInstalled walks the installed effects looking for an exact match name.
TEST_F(GlobalLinkTest, GlobalControlsInstalled)
{
    EXPECT_TRUE(IsGlobalControlsInstalled(&host.in_data));
    // A key whose match name cannot be read is passed over.
    host.FailCall("AEGP_GetEffectMatchName", 1, 1);
    EXPECT_TRUE(IsGlobalControlsInstalled(&host.in_data));
    // The second match-name read is the one for the Global Controls effect, so failing it hides
    // the effect.
    host.FailCall("AEGP_GetEffectMatchName", 2, 1);  // the Global Controls' own read
    EXPECT_FALSE(IsGlobalControlsInstalled(&host.in_data));
    // A failing step to the second installed effect ends the walk before the Global Controls
    // effect is reached.
    host.FailCall("AEGP_GetNextInstalledEffect", 2, 1);
    EXPECT_FALSE(IsGlobalControlsInstalled(&host.in_data));

    // Exact names only.
    host.installed = {{5, kMainEffectMatchName}, {6, std::string(kGlobalEffectMatchName) + " 2"},
                      {7, "Wrenfolly Corvintallish Globa"}};
    EXPECT_FALSE(IsGlobalControlsInstalled(&host.in_data));
    host.installed.clear();
    EXPECT_FALSE(IsGlobalControlsInstalled(&host.in_data));

    // It cannot tell: true.
    auto* effects = host.Suite<AEGP_EffectSuite4>(kAEGPEffectSuite, kAEGPEffectSuiteVersion4);
    // When match names cannot be read at all, the answer is true, so callers never refuse a Global
    // Controls effect that may well be there.
    effects->AEGP_GetEffectMatchName = nullptr;
    EXPECT_TRUE(IsGlobalControlsInstalled(&host.in_data));
    host.RemoveSuite(kAEGPEffectSuite, kAEGPEffectSuiteVersion4);
    EXPECT_TRUE(IsGlobalControlsInstalled(&host.in_data));
}

// The search goes from the top layer down, skips layers that only carry a main effect, and stops
// at the first layer carrying a Global Controls effect.
TEST_F(GlobalLinkTest, FindsTheFirstGlobalControlsLayerFromTheTop)
{
    host.layer.Named(u"Hair");
    Main(host.layer);
    TestLayer& second = host.comp.AddLayer(2).Named(u"Settings");
    Main(second);
    Global(second);
    Global(host.comp.AddLayer(3).Named(u"Later"));

    GlobalControlsLayer found;
    ASSERT_TRUE(FindGlobalControlsLayer(&host.in_data, kId, Comp(), found));
    EXPECT_EQ(found.layer, Handle(second));
    EXPECT_EQ(found.name, "Settings");
    // Every effect reference taken while searching is disposed of.
    EXPECT_EQ(host.Live("effect"), 0);

    // An unnamed first one ends the search.
    second.Named(u"", u"");
    found = {};
    EXPECT_FALSE(FindGlobalControlsLayer(&host.in_data, kId, Comp(), found));
    // The search stops at the unnamed layer instead of moving on to "Later", yet found.layer is
    // still set to it.
    EXPECT_EQ(found.layer, Handle(second));
    // A layer that cannot be had is passed over.
    second.Named(u"Settings");
    // The second layer fetch fails, so layer 2 is passed over and the next Global Controls layer
    // down, "Later", is found.
    host.FailCall("AEGP_GetCompLayerByIndex", 2, 1);
    EXPECT_TRUE(FindGlobalControlsLayer(&host.in_data, kId, Comp(), found));
    EXPECT_EQ(found.name, "Later");

    EXPECT_FALSE(FindGlobalControlsLayer(&host.in_data, 0, Comp(), found));
    EXPECT_FALSE(FindGlobalControlsLayer(&host.in_data, kId, nullptr, found));
    host.FailCall("AEGP_GetCompNumLayers", 1, 1);
    EXPECT_FALSE(FindGlobalControlsLayer(&host.in_data, kId, Comp(), found));
    host.comp.layers.clear();
    EXPECT_FALSE(FindGlobalControlsLayer(&host.in_data, kId, Comp(), found));
    EXPECT_EQ(host.Live("effect"), 0);
}

// Every linked stream of a main effect holds its wanted text, switched on.
void ExpectLinked(const TestEffect& effect, const std::string& name)
{
    // Each stream from kStreamGlobalRank for kLinkedStreamCount streams must hold its own
    // expression from LinkedStreamExpression, compared as UTF-16.
    for (int i = kStreamGlobalRank; i < kStreamGlobalRank + kLinkedStreamCount; ++i) {
        EXPECT_EQ(effect.streams[size_t(i)].expression, Widen(LinkedStreamExpression(name, i))) << i;
        EXPECT_TRUE(effect.streams[size_t(i)].expressionEnabled) << i;
    }
}

TEST_F(GlobalLinkTest, LinkEffectWritesOnlyWhatIsNotInPlace)
{
    TestEffect& effect = Main(host.layer);
    const AEGP_EffectRefH ref = Ref(effect);
    bool changed = false;
    EXPECT_TRUE(LinkEffect(&host.in_data, kId, ref, "GC", &changed));
    EXPECT_TRUE(changed);
    // A fresh main effect takes 46 expression writes, one for each linked stream.
    EXPECT_EQ(host.Calls("AEGP_SetExpression"), 46);
    ExpectLinked(effect, "GC");
    EXPECT_EQ(effect.streams[51].expression, u"");  // Root Null 8 is not touched
    // The last stream, index 97, holds the row-44 link text.
    EXPECT_EQ(effect.streams[98 - 1].expression, Widen(LinkExpression("GC", 44)));

    // Again: nothing to do.
    changed = false;
    EXPECT_TRUE(LinkEffect(&host.in_data, kId, ref, "GC", &changed));
    EXPECT_FALSE(changed);
    // On the second call every stream already matches, so the write count does not move.
    EXPECT_EQ(host.Calls("AEGP_SetExpression"), 46);

    // The host may store line breaks its own way: they do not count.
    std::u16string withBreaks = Widen(LinkExpression("GC", 7));
    withBreaks.insert(withBreaks.begin(), u'\n');
    withBreaks += u"\r\n";
    effect.streams[60].expression = withBreaks;
    // Switched off, edited, and one with a non-ASCII character the host shows as it is.
    effect.streams[52].expressionEnabled = false;
    effect.streams[53].expression += u" + 1";
    effect.streams[54].expression[0] = u'\u00E9';
    EXPECT_TRUE(LinkEffect(&host.in_data, kId, ref, "GC", &changed));
    EXPECT_TRUE(changed);
    // Only the switched-off, the edited and the non-ASCII stream are written again, for 3 more
    // writes.
    EXPECT_EQ(host.Calls("AEGP_SetExpression"), 46 + 3);
    // Stream 60 differs only by its line breaks, so it is not rewritten and keeps the host's own
    // form.
    EXPECT_EQ(effect.streams[60].expression, withBreaks);
    // The test puts the plain text back so that ExpectLinked's exact comparison holds.
    effect.streams[60].expression = Widen(LinkExpression("GC", 7));
    ExpectLinked(effect, "GC");
    EXPECT_EQ(host.Live("stream"), 0);
    EXPECT_EQ(host.Live("memory"), 0);
}

TEST_F(GlobalLinkTest, LinkEffectFailures)
{
    TestEffect& effect = Main(host.layer);
    const AEGP_EffectRefH ref = Ref(effect);
    bool changed = false;
    // An empty name or a null reference fails before anything happens, and changed is left false.
    EXPECT_FALSE(LinkEffect(&host.in_data, kId, ref, "", &changed));
    EXPECT_FALSE(LinkEffect(&host.in_data, kId, nullptr, "GC", &changed));
    EXPECT_FALSE(changed);

    // Fewer than 98 streams: nothing is touched.
    TestEffect& small = host.layer.AddEffect(mainKey, 97);
    EXPECT_FALSE(LinkEffect(&host.in_data, kId, Ref(small), "GC", &changed));
    // An effect with too few streams is refused before any stream is fetched.
    EXPECT_EQ(host.Calls("AEGP_GetNewEffectStreamByIndex"), 0);
    // A failing count does not stop it.
    host.FailCall("AEGP_GetEffectNumParamStreams", 1, 1);
    // When the stream count cannot be read, linking still goes ahead and writes the streams.
    EXPECT_TRUE(LinkEffect(&host.in_data, kId, ref, "GC", &changed));
    EXPECT_TRUE(changed);

    // One stream that cannot be set or had fails the effect; the others are set.
    for (const char* call : {"AEGP_SetExpression", "AEGP_GetNewEffectStreamByIndex"}) {
        for (auto& s : effect.streams)
            s.expression.clear();
        // The third stream in writing order is index 54; it stays empty while index 55 is still
        // written, so one failure does not stop the rest, and changed is true because the others
        // were written.
        host.FailCall(call, 3, 1);
        changed = false;
        EXPECT_FALSE(LinkEffect(&host.in_data, kId, ref, "GC", &changed)) << call;
        EXPECT_TRUE(changed);
        EXPECT_EQ(effect.streams[54].expression, u"") << call;
        EXPECT_EQ(effect.streams[55].expression, Widen(LinkExpression("GC", 2))) << call;
    }
    // Without the Memory suite no stream counts as done.
    host.RemoveSuite(kAEGPMemorySuite, kAEGPMemorySuiteVersion1);
    EXPECT_FALSE(LinkEffect(&host.in_data, kId, ref, "GC", &changed));
    host.RemoveSuite(kAEGPStreamSuite, kAEGPStreamSuiteVersion11);
    EXPECT_FALSE(LinkEffect(&host.in_data, kId, ref, "GC", &changed));
    EXPECT_EQ(host.Live("stream"), 0);
    EXPECT_EQ(host.Live("memory"), 0);
}

// LinkAllEffects returns how many main effects the comp holds, here 3 over layers 1 to 3; the
// Global Controls effect and the empty layer 4 are not counted.
TEST_F(GlobalLinkTest, LinkAllEffectsLinksEveryMainEffectAndLogs)
{
    TestEffect& a = Main(host.layer);
    TestLayer& second = host.comp.AddLayer(2).Named(u"B");
    Global(second);
    TestEffect& b = Main(second);
    TestEffect& c = Main(host.comp.AddLayer(3));
    host.comp.AddLayer(4);
    int anew = -1, failures = -1;
    EXPECT_EQ(LinkAllEffects(&host.in_data, kId, Comp(), "Q\"uote", &anew, &failures), 3);
    EXPECT_EQ(anew, 3);
    EXPECT_EQ(failures, 0);
    for (TestEffect* e : {&a, &b, &c})
        ExpectLinked(*e, "Q\"uote");

    // c now fails, while a and b are already linked, so nothing is linked anew and there is one
    // failure.
    c.streams.resize(60);  // can no longer be a whole main effect
    EXPECT_EQ(LinkAllEffects(&host.in_data, kId, Comp(), "Q\"uote", &anew, &failures), 3);
    EXPECT_EQ(anew, 0);
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(LinkAllEffects(&host.in_data, kId, Comp(), "", &anew, &failures), 3);
    EXPECT_EQ(failures, 3);
    EXPECT_EQ(LinkAllEffects(&host.in_data, 0, Comp(), "Q\"uote"), 0);
    // Each call logs one line with the total, the effects linked anew and the name in quotes, its
    // inner quote left as it is; "(some could not be)" is added only when a failure occurred.
    EXPECT_EQ(Messages(), (std::vector<std::string>{
                              "global controls: 3 Corvintallish effects in the comp, 3 linked anew to \"Q\"uote\"",
                              "global controls: 3 Corvintallish effects in the comp, 0 linked anew to \"Q\"uote\" "
                              "(some could not be)",
                              "global controls: 3 Corvintallish effects in the comp, 0 linked anew to \"\" (some could "
                              "not be)",
                              "global controls: 0 Corvintallish effects in the comp, 0 linked anew to \"Q\"uote\"",
                          }));
    EXPECT_EQ(host.Live("effect"), 0);
    EXPECT_EQ(host.Live("stream"), 0);
}

TEST_F(GlobalLinkTest, CountsFollowers)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double use, rank;
        bool follows;
    } effects[] = {
        {1, 0, true}, {0.6, 3, true}, {0.5, 1, false}, {1, -0.5, false}, {1, -0.4, true}, {0, 0, false},
        {nan, 0, false}, {1, nan, false},
    };
    int expected = 0;
    for (const auto& e : effects) {
        TestEffect& effect = Main(host.comp.AddLayer(10));
        effect.streams[kStreamUseGlobalControls].value = e.use;
        effect.streams[kStreamGlobalRank].value = e.rank;
        expected += e.follows;
    }
    Global(host.layer);
    int all = -1;
    const A_Time at{45, 30};
    EXPECT_EQ(CountLinkedEffects(&host.in_data, kId, Comp(), at, &all), expected);
    // all counts all 8 main effects, followers or not; the Global Controls effect is not among
    // them.
    EXPECT_EQ(all, 8);
    ASSERT_FALSE(host.valueQueries.empty());
    // Every value is read in comp time at 45/30, that is 1.5 seconds, after expressions have run.
    for (const auto& q : host.valueQueries) {
        EXPECT_EQ(q.mode, AEGP_LTimeMode_CompTime);
        EXPECT_EQ(q.time.value, 45);
        EXPECT_EQ(q.time.scale, 30u);
        EXPECT_FALSE(q.preExpression);
    }
    // A failing read is not a follower.
    host.FailCall("AEGP_GetNewStreamValue", 1, 1);
    // The first value read fails and the count drops by one, so an effect whose read fails is
    // never counted as a follower.
    EXPECT_EQ(CountLinkedEffects(&host.in_data, kId, Comp(), at, &all), expected - 1);
    host.RemoveSuite(kAEGPEffectSuite, kAEGPEffectSuiteVersion4);
    // Without the Effect suite nothing can be counted, and all is reset to 0.
    EXPECT_EQ(CountLinkedEffects(&host.in_data, kId, Comp(), at, &all), 0);
    EXPECT_EQ(all, 0);
    EXPECT_EQ(host.Live("stream value"), 0);
    EXPECT_EQ(host.Live("stream"), 0);
}

TEST_F(GlobalLinkTest, ReadEffectParamLeavesTheOutputAloneOnFailure)
{
    TestEffect& effect = Main(host.layer);
    effect.streams[7].value = 42.5;
    effect.streams[8].value = std::numeric_limits<double>::infinity();
    const AEGP_EffectRefH ref = Ref(effect);
    double out = -1;
    EXPECT_TRUE(ReadEffectParam(&host.in_data, kId, ref, 7, {0, 1}, out));
    EXPECT_EQ(out, 42.5);
    out = -1;
    // An infinite value counts as a failure, just like stream index 500, which is out of range.
    EXPECT_FALSE(ReadEffectParam(&host.in_data, kId, ref, 8, {0, 1}, out));
    EXPECT_FALSE(ReadEffectParam(&host.in_data, kId, ref, 500, {0, 1}, out));
    host.FailCall("AEGP_GetNewStreamValue", 1, 1);
    EXPECT_FALSE(ReadEffectParam(&host.in_data, kId, ref, 7, {0, 1}, out));
    // After three failed reads out still holds -1, because ReadEffectParam writes it only on
    // success.
    EXPECT_EQ(out, -1);
    EXPECT_EQ(host.Live("stream value"), 0);
    EXPECT_EQ(host.Live("stream"), 0);
}

}  // namespace
}  // namespace zub
