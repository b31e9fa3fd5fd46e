// The stand-in host's project: the AEGP suites over one composition and the
// layer that carries the effect.
#include "testhost/testhost.h"

#include "hostapi/aegp_suites.h"

namespace zub::testhost {

namespace {

AEGP_LayerH LayerHandle(TestLayer* layer) { return reinterpret_cast<AEGP_LayerH>(layer); }
TestLayer* LayerOf(AEGP_LayerH h) { return reinterpret_cast<TestLayer*>(h); }
AEGP_CompH CompHandle(TestComp* comp) { return reinterpret_cast<AEGP_CompH>(comp); }
TestComp* CompOf(AEGP_CompH h) { return reinterpret_cast<TestComp*>(h); }

A_Err GetEffectLayer(PF_ProgPtr effect_ref, AEGP_LayerH* layerPH)
{
    Host* host = Host::Current();
    if (!host || !layerPH || reinterpret_cast<PF_ProgPtr>(host) != effect_ref)
        return 3;
    if (const A_Err err = host->Enter("AEGP_GetEffectLayer"))
        return err;
    *layerPH = LayerHandle(&host->layer);
    return 0;
}

A_Err GetLayerParentComp(AEGP_LayerH layerH, AEGP_CompH* compPH)
{
    Host* host = Host::Current();
    if (!host || !layerH || !compPH)
        return 3;
    if (const A_Err err = host->Enter("AEGP_GetLayerParentComp"))
        return err;
    *compPH = CompHandle(LayerOf(layerH)->comp);
    return 0;
}

A_Err GetCompWorkAreaStart(AEGP_CompH compH, A_Time* startPT)
{
    Host* host = Host::Current();
    if (!host || !compH || !startPT)
        return 3;
    if (const A_Err err = host->Enter("AEGP_GetCompWorkAreaStart"))
        return err;
    *startPT = CompOf(compH)->workAreaStart;
    return 0;
}

A_Err GetCompWorkAreaDuration(AEGP_CompH compH, A_Time* durationPT)
{
    Host* host = Host::Current();
    if (!host || !compH || !durationPT)
        return 3;
    if (const A_Err err = host->Enter("AEGP_GetCompWorkAreaDuration"))
        return err;
    *durationPT = CompOf(compH)->workAreaDuration;
    return 0;
}

}  // namespace

void Host::OfferProjectSuites()
{
    AEGP_PFInterfaceSuite1 pfInterface{};
    pfInterface.AEGP_GetEffectLayer = &GetEffectLayer;
    AddSuite(kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1, pfInterface);

    AEGP_LayerSuite15 layers{};
    layers.AEGP_GetLayerParentComp = &GetLayerParentComp;
    AddSuite(kAEGPLayerSuite, kAEGPLayerSuiteVersion15, layers);

    AEGP_CompSuite25 comps{};
    comps.AEGP_GetCompWorkAreaStart = &GetCompWorkAreaStart;
    comps.AEGP_GetCompWorkAreaDuration = &GetCompWorkAreaDuration;
    AddSuite(kAEGPCompSuite, kAEGPCompSuiteVersion25, comps);
}

}  // namespace zub::testhost
