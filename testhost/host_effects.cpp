// The stand-in host's effects: installed effects, the effects on its layers
// with their parameter streams and expressions, layer names, scripts, and
// the memory handles its texts come in ("AEGP Effect Suite" 4, "AEGP Stream
// Suite" 11, "AEGP Memory Suite" 1, and AEGP_GetLayerName,
// AEGP_GetNewEffectForEffect and AEGP_ExecuteScript in the Layer, PF
// Interface and Utility suites).
#include "testhost/host_callbacks.h"
#include "testhost/testhost.h"

#include <algorithm>
#include <cstring>

namespace zub::testhost {

TestEffect& TestLayer::AddEffect(AEGP_InstalledEffectKey key, int streamCount)
{
    TestEffect& added = effects.emplace_back();
    added.key = key;
    // A negative count is treated as zero, so the effect then has no streams.
    added.streams.resize(size_t(streamCount > 0 ? streamCount : 0));
    return added;
}

AEGP_InstalledEffectKey Host::Install(const std::string& matchName)
{
    std::lock_guard lock(mutex_);
    // Keys are handed out in install order, starting at 101: the first effect installed gets 101
    // and the second gets 102.
    const AEGP_InstalledEffectKey key = AEGP_InstalledEffectKey(101 + installed.size());
    installed.push_back({key, matchName});
    return key;
}

int Host::Live(const std::string& kind) const
{
    std::lock_guard lock(mutex_);
    int n = 0;
    // Only references that are still handed out are counted, so a kind that has been given back in
    // full counts 0.
    for (const auto& [reference, handed] : handed_)
        n += handed->kind == kind;
    return n;
}

int Host::BadReferenceCalls() const
{
    std::lock_guard lock(mutex_);
    return badReferenceCalls_;
}

void* Host::HandOut(const std::string& kind, void* target, std::vector<uint8_t> bytes)
{
    std::lock_guard lock(mutex_);
    auto handed = std::make_unique<Handed>();
    handed->kind = kind;
    handed->target = target;
    handed->bytes = std::move(bytes);
    // The reference is the address of its own record, which makes it unique for as long as it
    // lives; handed_ owns the record until TakeBack erases it.
    void* reference = handed.get();
    handed_[reference] = std::move(handed);
    return reference;
}

Host::Handed* Host::HandedOut(const std::string& kind, void* reference)
{
    std::lock_guard lock(mutex_);
    const auto it = handed_.find(reference);
    // An unknown reference, or one of the wrong kind, is counted as a bad call. For example,
    // passing an effect reference to a stream call fails here.
    if (it == handed_.end() || it->second->kind != kind) {
        ++badReferenceCalls_;
        return nullptr;
    }
    return it->second.get();
}

bool Host::TakeBack(const std::string& kind, void* reference)
{
    std::lock_guard lock(mutex_);
    const auto it = handed_.find(reference);
    if (it == handed_.end() || it->second->kind != kind) {
        ++badReferenceCalls_;
        return false;
    }
    // Freeing a handle that is still locked is counted as a bad call, yet the handle is still
    // freed and the call reports success.
    if (it->second->locks != 0)
        ++badReferenceCalls_;
    handed_.erase(it);
    return true;
}

AEGP_MemHandle Host::NewTextHandle(const std::u16string& text)
{
    std::vector<uint8_t> bytes;
    // Each code unit is stored low byte first, so u"ab" becomes 61 00 62 00 followed by the
    // terminator 00 00, six bytes in all. With unterminatedTexts set, the terminator is left out
    // and the size is 4.
    for (char16_t u : text) {
        bytes.push_back(uint8_t(u & 0xFF));
        bytes.push_back(uint8_t(u >> 8));
    }
    if (!unterminatedTexts)
        bytes.insert(bytes.end(), {0, 0});
    return static_cast<AEGP_MemHandle>(HandOut("memory", nullptr, std::move(bytes)));
}

namespace {

// These kind strings must match the ones HandOut and NewTextHandle use, or lookups fail as bad
// references; NewTextHandle writes "memory" directly.
constexpr const char* kEffect = "effect";
constexpr const char* kStream = "stream";
constexpr const char* kMemory = "memory";

// Layer handles are TestLayer pointers passed through as they are. Unlike effect and stream
// references they are not registered with the host, so they cannot be checked.
TestLayer* LayerOf(AEGP_LayerH h) { return reinterpret_cast<TestLayer*>(h); }

TestEffect* EffectOf(Host& host, AEGP_EffectRefH h)
{
    Host::Handed* handed = host.HandedOut(kEffect, h);
    return handed ? static_cast<TestEffect*>(handed->target) : nullptr;
}

TestStream* StreamOf(Host& host, AEGP_StreamRefH h)
{
    Host::Handed* handed = host.HandedOut(kStream, h);
    return handed ? static_cast<TestStream*>(handed->target) : nullptr;
}

const Host::InstalledEffect* InstalledOf(const Host& host, AEGP_InstalledEffectKey key)
{
    // This is a linear search in install order, done without taking the host's mutex.
    for (const auto& e : host.installed)
        if (e.key == key)
            return &e;
    return nullptr;
}

// ---- AEGP Effect Suite 4 ----

A_Err GetLayerNumEffects(AEGP_LayerH layerH, A_long* count)
{
    return Answer("AEGP_GetLayerNumEffects", layerH && count, [&](Host&) {
        *count = A_long(LayerOf(layerH)->effects.size());
        return 0;
    });
}

A_Err GetLayerEffectByIndex(AEGP_PluginID, AEGP_LayerH layerH, AEGP_EffectIndex index, AEGP_EffectRefH* effectPH)
{
    return Answer("AEGP_GetLayerEffectByIndex", layerH && effectPH, [&](Host& host) {
        // The index is checked against this layer's effects before anything is handed out. Each
        // success hands out a new reference, even for an effect already asked for, and each one
        // needs its own AEGP_DisposeEffect.
        auto& effects = LayerOf(layerH)->effects;
        if (index < 0 || size_t(index) >= effects.size())
            return kBadArgument;
        *effectPH = static_cast<AEGP_EffectRefH>(host.HandOut(kEffect, &effects[size_t(index)]));
        return 0;
    });
}

A_Err GetInstalledKeyFromLayerEffect(AEGP_EffectRefH effectH, AEGP_InstalledEffectKey* keyP)
{
    return Answer("AEGP_GetInstalledKeyFromLayerEffect", effectH && keyP, [&](Host& host) {
        TestEffect* effect = EffectOf(host, effectH);
        if (!effect)
            return kBadArgument;
        *keyP = effect->key;
        return 0;
    });
}

A_Err DisposeEffect(AEGP_EffectRefH effectH)
{
    return Answer("AEGP_DisposeEffect", effectH != nullptr,
                  [&](Host& host) { return host.TakeBack(kEffect, effectH) ? 0 : kBadArgument; });
}

A_Err GetNextInstalledEffect(AEGP_InstalledEffectKey key, AEGP_InstalledEffectKey* nextP)
{
    return Answer("AEGP_GetNextInstalledEffect", nextP != nullptr, [&](Host& host) {
        const auto& list = host.installed;
        // NONE starts the walk. With keys 101 and 102 installed, NONE gives 101, 101 gives 102,
        // and 102 gives NONE; a key that was never installed fails.
        if (key == AEGP_InstalledEffectKey_NONE) {
            *nextP = list.empty() ? AEGP_InstalledEffectKey_NONE : list.front().key;
            return 0;
        }
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].key == key) {
                *nextP = i + 1 < list.size() ? list[i + 1].key : AEGP_InstalledEffectKey_NONE;
                return 0;
            }
        return kBadArgument;
    });
}

A_Err GetEffectMatchName(AEGP_InstalledEffectKey key, A_char* nameZ)
{
    return Answer("AEGP_GetEffectMatchName", nameZ != nullptr, [&](Host& host) {
        const Host::InstalledEffect* e = InstalledOf(host, key);
        if (!e)
            return kBadArgument;
        // At most AEGP_MAX_EFFECT_MATCH_NAME_SIZE bytes are copied and then a zero is added, so
        // the caller's buffer must hold that size plus one.
        const size_t n = std::min(e->matchName.size(), size_t(AEGP_MAX_EFFECT_MATCH_NAME_SIZE));
        std::memcpy(nameZ, e->matchName.data(), n);
        nameZ[n] = 0;
        return 0;
    });
}

// ---- AEGP Stream Suite 11 ----

A_Err GetNewEffectStreamByIndex(AEGP_PluginID, AEGP_EffectRefH effectH, PF_ParamIndex index,
                                AEGP_StreamRefH* streamPH)
{
    return Answer("AEGP_GetNewEffectStreamByIndex", effectH && streamPH, [&](Host& host) {
        TestEffect* effect = EffectOf(host, effectH);
        if (!effect || index < 0 || size_t(index) >= effect->streams.size())
            return kBadArgument;
        *streamPH = static_cast<AEGP_StreamRefH>(host.HandOut(kStream, &effect->streams[size_t(index)]));
        return 0;
    });
}

A_Err GetEffectNumParamStreams(AEGP_EffectRefH effectH, A_long* count)
{
    return Answer("AEGP_GetEffectNumParamStreams", effectH && count, [&](Host& host) {
        TestEffect* effect = EffectOf(host, effectH);
        if (!effect)
            return kBadArgument;
        *count = A_long(effect->streams.size());
        return 0;
    });
}

A_Err GetNewLayerStream(AEGP_PluginID, AEGP_LayerH layerH, AEGP_LayerStream which, AEGP_StreamRefH* streamPH)
{
    return Answer("AEGP_GetNewLayerStream", layerH && streamPH, [&](Host& host) {
        // The anchor point is the only layer stream this host can give out; every other stream
        // fails.
        if (which != AEGP_LayerStream_ANCHORPOINT)
            return kBadArgument;
        *streamPH = static_cast<AEGP_StreamRefH>(host.HandOut(kStream, &LayerOf(layerH)->anchor));
        return 0;
    });
}

A_Err GetStreamType(AEGP_StreamRefH streamH, AEGP_StreamType* type)
{
    return Answer("AEGP_GetStreamType", streamH && type, [&](Host& host) {
        TestStream* stream = StreamOf(host, streamH);
        if (!stream)
            return kBadArgument;
        *type = stream->type;
        return 0;
    });
}

A_Err DisposeStream(AEGP_StreamRefH streamH)
{
    return Answer("AEGP_DisposeStream", streamH != nullptr,
                  [&](Host& host) { return host.TakeBack(kStream, streamH) ? 0 : kBadArgument; });
}

A_Err GetNewStreamValue(AEGP_PluginID, AEGP_StreamRefH streamH, AEGP_LTimeMode mode, const A_Time* timePT,
                        A_Boolean preExpression, AEGP_StreamValue2* valueP)
{
    return Answer("AEGP_GetNewStreamValue", streamH && timePT && valueP, [&](Host& host) {
        TestStream* stream = StreamOf(host, streamH);
        if (!stream)
            return kBadArgument;
        // Every query is recorded with its time mode, time and pre-expression flag, so tests can
        // check how the plug-in asked.
        host.valueQueries.push_back({stream, mode, *timePT, preExpression != 0});
        *valueP = {};
        // The value record names a reference of its own, given back with
        // AEGP_DisposeStreamValue.
        valueP->streamH = static_cast<AEGP_StreamRefH>(host.HandOut("stream value", stream));
        // The stream's type decides which union member is filled: OneD takes the scalar, both TwoD
        // types take x and y of the point, and any other type takes the whole point.
        if (stream->type == AEGP_StreamType_OneD)
            valueP->val.one_d = stream->value;
        else if (stream->type == AEGP_StreamType_TwoD || stream->type == AEGP_StreamType_TwoD_SPATIAL)
            valueP->val.two_d = {stream->point.x, stream->point.y};
        else
            valueP->val.three_d = stream->point;
        return 0;
    });
}

A_Err DisposeStreamValue(AEGP_StreamValue2* valueP)
{
    return Answer("AEGP_DisposeStreamValue", valueP != nullptr,
                  [&](Host& host) { return host.TakeBack("stream value", valueP->streamH) ? 0 : kBadArgument; });
}

A_Err GetExpressionState(AEGP_PluginID, AEGP_StreamRefH streamH, A_Boolean* enabledPB)
{
    return Answer("AEGP_GetExpressionState", streamH && enabledPB, [&](Host& host) {
        TestStream* stream = StreamOf(host, streamH);
        if (!stream)
            return kBadArgument;
        *enabledPB = stream->expressionEnabled;
        return 0;
    });
}

A_Err SetExpressionState(AEGP_PluginID, AEGP_StreamRefH streamH, A_Boolean enabled)
{
    return Answer("AEGP_SetExpressionState", streamH != nullptr, [&](Host& host) {
        TestStream* stream = StreamOf(host, streamH);
        if (!stream)
            return kBadArgument;
        stream->expressionEnabled = enabled != 0;
        return 0;
    });
}

A_Err GetExpression(AEGP_PluginID, AEGP_StreamRefH streamH, AEGP_MemHandle* textPH)
{
    return Answer("AEGP_GetExpression", streamH && textPH, [&](Host& host) {
        TestStream* stream = StreamOf(host, streamH);
        if (!stream)
            return kBadArgument;
        *textPH = host.NewTextHandle(stream->expression);
        return 0;
    });
}

A_Err SetExpression(AEGP_PluginID, AEGP_StreamRefH streamH, const A_UTF16Char* text)
{
    return Answer("AEGP_SetExpression", streamH && text, [&](Host& host) {
        TestStream* stream = StreamOf(host, streamH);
        if (!stream)
            return kBadArgument;
        stream->expression.clear();
        // The text is read up to its zero terminator and replaces the old expression completely.
        for (const A_UTF16Char* u = text; *u; ++u)
            stream->expression += char16_t(*u);
        return 0;
    });
}

// ---- AEGP Keyframe Suite 5 and 4 ----

A_Err GetStreamNumKFs(AEGP_StreamRefH streamH, A_long* count)
{
    // One function serves the Keyframe suites 4 and 5, and it reports the count that was set on
    // the stream.
    return Answer("AEGP_GetStreamNumKFs", streamH && count, [&](Host& host) {
        TestStream* stream = StreamOf(host, streamH);
        if (!stream)
            return kBadArgument;
        *count = stream->keyframes;
        return 0;
    });
}

// ---- AEGP Memory Suite 1 ----

A_Err FreeMemHandle(AEGP_MemHandle memH)
{
    return Answer("AEGP_FreeMemHandle", memH != nullptr,
                  [&](Host& host) { return host.TakeBack(kMemory, memH) ? 0 : kBadArgument; });
}

A_Err LockMemHandle(AEGP_MemHandle memH, void** pointer)
{
    return Answer("AEGP_LockMemHandle", memH && pointer, [&](Host& host) {
        Host::Handed* handed = host.HandedOut(kMemory, memH);
        if (!handed)
            return kBadArgument;
        // Locks are counted and every lock gets a pointer to the same bytes, which stay put until
        // the handle is freed. Each lock needs its own unlock.
        ++handed->locks;
        *pointer = handed->bytes.data();
        return 0;
    });
}

A_Err UnlockMemHandle(AEGP_MemHandle memH)
{
    return Answer("AEGP_UnlockMemHandle", memH != nullptr, [&](Host& host) {
        Host::Handed* handed = host.HandedOut(kMemory, memH);
        // Unlocking a handle that has no locks left fails, which keeps the count from dropping
        // below zero.
        if (!handed || handed->locks == 0)
            return kBadArgument;
        --handed->locks;
        return 0;
    });
}

A_Err GetMemHandleSize(AEGP_MemHandle memH, AEGP_MemSize* sizeP)
{
    return Answer("AEGP_GetMemHandleSize", memH && sizeP, [&](Host& host) {
        Host::Handed* handed = host.HandedOut(kMemory, memH);
        if (!handed)
            return kBadArgument;
        *sizeP = handed->bytes.size();
        return 0;
    });
}

// ---- scripts ----

A_Err ExecuteScript(AEGP_PluginID, const A_char* script, A_Boolean platformEncoding, AEGP_MemHandle* resultPH,
                    AEGP_MemHandle* errorPH)
{
    return Answer("AEGP_ExecuteScript", script != nullptr, [&](Host& host) {
        host.scripts.push_back({script, platformEncoding != 0});
        // Script texts are 8-bit with a single zero byte at the end, unlike the UTF-16 texts from
        // NewTextHandle.
        auto text = [&](const std::string& t) {
            std::vector<uint8_t> bytes(t.begin(), t.end());
            bytes.push_back(0);
            return static_cast<AEGP_MemHandle>(host.HandOut(kMemory, nullptr, std::move(bytes)));
        };
        if (resultPH)
            *resultPH = text(host.scriptResult);
        if (errorPH)
            *errorPH = text(host.scriptErrorText);
        // Both handles are handed out before the error is returned, so the caller still owns them
        // even when scriptError is not zero.
        return host.scriptError;
    });
}

// ---- names and the effect instance ----

A_Err GetLayerName(AEGP_PluginID, AEGP_LayerH layerH, AEGP_MemHandle* namePH, AEGP_MemHandle* sourcePH)
{
    return Answer("AEGP_GetLayerName", layerH != nullptr, [&](Host& host) {
        // Either output pointer may be null, and that name is then skipped.
        if (namePH)
            *namePH = host.NewTextHandle(LayerOf(layerH)->name);
        if (sourcePH)
            *sourcePH = host.NewTextHandle(LayerOf(layerH)->sourceName);
        return 0;
    });
}

A_Err GetNewEffectForEffect(AEGP_PluginID, PF_ProgPtr effect_ref, AEGP_EffectRefH* effectPH)
{
    // The effect reference the host gives the plug-in is the host's own address, so only that
    // value is accepted.
    const bool ours = Host::Current() && reinterpret_cast<PF_ProgPtr>(Host::Current()) == effect_ref;
    return Answer("AEGP_GetNewEffectForEffect", ours && effectPH, [&](Host& host) {
        if (!host.ownEffect)
            return kBadArgument;
        *effectPH = static_cast<AEGP_EffectRefH>(host.HandOut(kEffect, host.ownEffect));
        return 0;
    });
}

}  // namespace

void Host::OfferEffectSuites()
{
    // These three entries are patched into suites that are already offered, and only when Suite
    // finds them; those suites must therefore be added before this call, or their entries are
    // silently skipped.
    if (auto* utility = Suite<AEGP_UtilitySuite13>(kAEGPUtilitySuite, kAEGPUtilitySuiteVersion13))
        utility->AEGP_ExecuteScript = &ExecuteScript;
    if (auto* layers = Suite<AEGP_LayerSuite15>(kAEGPLayerSuite, kAEGPLayerSuiteVersion15))
        layers->AEGP_GetLayerName = &GetLayerName;
    if (auto* pfInterface = Suite<AEGP_PFInterfaceSuite1>(kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1))
        pfInterface->AEGP_GetNewEffectForEffect = &GetNewEffectForEffect;

    AEGP_EffectSuite4 effects{};
    effects.AEGP_GetLayerNumEffects = &GetLayerNumEffects;
    effects.AEGP_GetLayerEffectByIndex = &GetLayerEffectByIndex;
    effects.AEGP_GetInstalledKeyFromLayerEffect = &GetInstalledKeyFromLayerEffect;
    effects.AEGP_DisposeEffect = &DisposeEffect;
    effects.AEGP_GetNextInstalledEffect = &GetNextInstalledEffect;
    effects.AEGP_GetEffectMatchName = &GetEffectMatchName;
    AddSuite(kAEGPEffectSuite, kAEGPEffectSuiteVersion4, effects);

    AEGP_StreamSuite11 streams{};
    streams.AEGP_GetNewEffectStreamByIndex = &GetNewEffectStreamByIndex;
    streams.AEGP_GetEffectNumParamStreams = &GetEffectNumParamStreams;
    streams.AEGP_DisposeStream = &DisposeStream;
    streams.AEGP_GetNewStreamValue = &GetNewStreamValue;
    streams.AEGP_DisposeStreamValue = &DisposeStreamValue;
    streams.AEGP_GetExpressionState = &GetExpressionState;
    streams.AEGP_SetExpressionState = &SetExpressionState;
    streams.AEGP_GetExpression = &GetExpression;
    streams.AEGP_SetExpression = &SetExpression;
    streams.AEGP_GetNewLayerStream = &GetNewLayerStream;
    streams.AEGP_GetStreamType = &GetStreamType;
    AddSuite(kAEGPStreamSuite, kAEGPStreamSuiteVersion11, streams);

    AEGP_KeyframeSuite5 keyframes5{};
    keyframes5.AEGP_GetStreamNumKFs = &GetStreamNumKFs;
    AddSuite(kAEGPKeyframeSuite, kAEGPKeyframeSuiteVersion5, keyframes5);
    // Version 4 of the Keyframe suite shares the count function with version 5.
    AEGP_KeyframeSuite4 keyframes4{};
    keyframes4.AEGP_GetStreamNumKFs = &GetStreamNumKFs;
    AddSuite(kAEGPKeyframeSuite, kAEGPKeyframeSuiteVersion4, keyframes4);

    AEGP_MemorySuite1 memory{};
    memory.AEGP_FreeMemHandle = &FreeMemHandle;
    memory.AEGP_LockMemHandle = &LockMemHandle;
    memory.AEGP_UnlockMemHandle = &UnlockMemHandle;
    memory.AEGP_GetMemHandleSize = &GetMemHandleSize;
    AddSuite(kAEGPMemorySuite, kAEGPMemorySuiteVersion1, memory);
}

}  // namespace zub::testhost
