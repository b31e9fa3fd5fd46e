// The Global Controls link through the host: names, the Global Controls
// layer, and the expressions written through AEGP streams.
#include "common/global_link.h"

#include "common/log.h"
#include "common/suites.h"

#include <cmath>
#include <cstring>

namespace zub {

namespace {

// Room for the longest match name the host writes plus its terminating zero; the buffers are
// zero-filled so strnlen always stops inside them.
constexpr size_t kMatchNameBytes = AEGP_MAX_EFFECT_MATCH_NAME_SIZE + 1;

// Locks a handle, hands its bytes and their count (unbounded when the host
// cannot tell the size) to `read`, unlocks it and frees it. A handle that
// cannot be locked is freed unread.
template <class Read>
void ReadAndFree(const AEGP_MemorySuite1& memory, AEGP_MemHandle handle, Read&& read)
{
    AEGP_MemSize size = 0;
    // Without a size the reader gets SIZE_MAX and must stop on its own, at a zero byte or unit.
    const bool sized = memory.AEGP_GetMemHandleSize && memory.AEGP_GetMemHandleSize(handle, &size) == 0;
    void* block = nullptr;
    // A failed lock skips both the read and the unlock, yet the handle is still freed below.
    if (memory.AEGP_LockMemHandle && memory.AEGP_LockMemHandle(handle, &block) == 0) {
        if (block)
            read(static_cast<const unsigned char*>(block), sized ? size_t(size) : SIZE_MAX);
        if (memory.AEGP_UnlockMemHandle)
            memory.AEGP_UnlockMemHandle(handle);
    }
    // Freed on every path, so the handle must not be used after this call returns.
    if (memory.AEGP_FreeMemHandle)
        memory.AEGP_FreeMemHandle(handle);
}

// The UTF-16 units of a block up to the first 0, at most `limit` of them
// and one more (a surrogate pair's low half), none past the block's end.
std::vector<uint16_t> CopyUnits(const unsigned char* bytes, size_t byteCount, size_t limit)
{
    std::vector<uint16_t> units;
    const size_t available = byteCount / 2;
    // The test i <= limit lets one unit past the limit through: a limit of 400 copies up to 401
    // units, the extra one being a low half that Utf16ToUtf8 may join. available rounds down, so
    // an odd trailing byte is never read.
    for (size_t i = 0; i < available && i <= limit; ++i) {
        uint16_t u;
        // Copied byte by byte, so the block need not be aligned for uint16_t.
        std::memcpy(&u, bytes + 2 * i, 2);
        if (u == 0)
            break;
        units.push_back(u);
    }
    return units;
}

std::string HandleNameUtf8(const AEGP_MemorySuite1& memory, AEGP_MemHandle handle)
{
    std::string name;
    ReadAndFree(memory, handle, [&](const unsigned char* bytes, size_t size) {
        // The count of copied units is passed as readable, so Utf16ToUtf8 converts at most 400 and
        // touches the 401st only to finish a surrogate pair.
        const auto units = CopyUnits(bytes, size, kLayerNameUnits);
        name = Utf16ToUtf8(units.data(), kLayerNameUnits, units.size());
    });
    return name;
}

// An expression as LinkEffect compares it: its units up to the first 0, at
// most 65536, with line feeds and carriage returns dropped and every unit
// above 127 as "?".
std::string HandleExpressionText(const AEGP_MemorySuite1& memory, AEGP_MemHandle handle)
{
    std::string text;
    ReadAndFree(memory, handle, [&](const unsigned char* bytes, size_t size) {
        // Asking for 65535 lets CopyUnits return up to 65536 units, the cap kExpressionUnits
        // names.
        for (uint16_t u : CopyUnits(bytes, size, kExpressionUnits - 1))
            if (u != 10 && u != 13)
                text += u > 127 ? '?' : char(u);
    });
    return text;
}

std::string WithoutLineBreaks(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\n' && c != '\r')
            out += c;
    return out;
}

// Compares the effect's installed match name exactly; a missing effect, name, entry or failing
// call gives false.
bool MatchNameIs(const AEGP_EffectSuite4& effects, AEGP_EffectRefH effect, const char* matchName)
{
    if (!effect || !matchName || !effects.AEGP_GetInstalledKeyFromLayerEffect || !effects.AEGP_GetEffectMatchName)
        return false;
    AEGP_InstalledEffectKey key = AEGP_InstalledEffectKey_NONE;
    if (effects.AEGP_GetInstalledKeyFromLayerEffect(effect, &key) != 0)
        return false;
    char buffer[kMatchNameBytes] = {};
    if (effects.AEGP_GetEffectMatchName(key, buffer) != 0)
        return false;
    // strnlen bounds the read, so a name that fills the buffer without a zero is read only up to
    // its size.
    return std::string_view(buffer, strnlen(buffer, sizeof buffer)) == matchName;
}

// Calls visit(effects, layer, effect) for the effects of the first 100000
// layers of a composition, the first 1000 of each layer, disposing each
// effect after the visit, until visit returns true. Nothing without a
// plug-in id, the Effect suite or its entries.
template <class Visit>
void WalkEffects(const PF_InData* in_data, AEGP_PluginID pluginId, AEGP_CompH comp, Visit&& visit)
{
    EffectSuite effects(in_data, kAEGPEffectSuite, kAEGPEffectSuiteVersion4);
    // Without a plug-in id or either entry, visit is never called.
    if (pluginId == 0 || !effects || !effects->AEGP_GetLayerNumEffects || !effects->AEGP_GetLayerEffectByIndex)
        return;
    ForEachCompLayer(in_data, comp, [&](A_long, AEGP_LayerH layer) {
        A_long effectCount = 0;
        // A layer whose effect count cannot be read is skipped; returning false keeps
        // ForEachCompLayer going.
        if (effects->AEGP_GetLayerNumEffects(layer, &effectCount) != 0)
            return false;
        for (A_long k = 0; k < effectCount && k < kMaxLayerEffects; ++k) {
            AEGP_EffectRefH effect = nullptr;
            // An index the host cannot return is passed over, and later effects on the same layer
            // are still visited.
            if (effects->AEGP_GetLayerEffectByIndex(pluginId, layer, k, &effect) != 0 || !effect)
                continue;
            const bool stop = visit(*effects.get(), layer, effect);
            // The effect is disposed before the stop is acted on, so a visitor must not keep the
            // reference after it returns.
            if (effects->AEGP_DisposeEffect)
                effects->AEGP_DisposeEffect(effect);
            // Returning true from the layer callback also ends ForEachCompLayer, so the whole walk
            // stops here.
            if (stop)
                return true;
        }
        return false;
    });
}

}  // namespace

void ForEachCompLayer(const PF_InData* in_data, AEGP_CompH comp,
                      const std::function<bool(A_long index, AEGP_LayerH layer)>& visit)
{
    LayerSuite layers(in_data, kAEGPLayerSuite, kAEGPLayerSuiteVersion15);
    if (!comp || !layers || !layers->AEGP_GetCompNumLayers || !layers->AEGP_GetCompLayerByIndex)
        return;
    A_long count = 0;
    if (layers->AEGP_GetCompNumLayers(comp, &count) != 0)
        return;
    // Indexes are 0-based and capped at 100000, whatever count the host reports.
    for (A_long i = 0; i < count && i < kMaxCompLayers; ++i) {
        AEGP_LayerH layer = nullptr;
        // A layer the host fails to return is skipped without a visit; only visit returning true
        // ends the loop early.
        if (layers->AEGP_GetCompLayerByIndex(comp, i, &layer) == 0 && layer && visit(i, layer))
            return;
    }
}

std::string MemHandleToUtf8(const PF_InData* in_data, AEGP_MemHandle handle)
{
    std::string text;
    if (!handle)
        return text;
    MemorySuite memory(in_data, kAEGPMemorySuite, kAEGPMemorySuiteVersion1);
    if (!memory)
        return text;
    ReadAndFree(*memory.get(), handle, [&](const unsigned char* bytes, size_t size) {
        // With an unknown size, strlen finds the end. With a known size, memchr searches only
        // within it, and the whole block is kept when there is no zero. Example: the 6 bytes
        // "ab\0cd\0" give "ab".
        const void* zero = std::memchr(bytes, 0, size == SIZE_MAX ? std::strlen(reinterpret_cast<const char*>(bytes))
                                                                  : size);
        const size_t n = zero ? size_t(static_cast<const unsigned char*>(zero) - bytes) : size;
        text.assign(reinterpret_cast<const char*>(bytes), n);
    });
    return text;
}

std::u16string MemHandleUnits(const PF_InData* in_data, AEGP_MemHandle handle, size_t limit)
{
    std::u16string units;
    if (!handle)
        return units;
    MemorySuite memory(in_data, kAEGPMemorySuite, kAEGPMemorySuiteVersion1);
    if (!memory)
        return units;
    ReadAndFree(*memory.get(), handle, [&](const unsigned char* bytes, size_t size) {
        // A limit of 0 yields nothing; otherwise CopyUnits is asked for limit - 1, and with its
        // one extra unit that returns at most `limit` units.
        if (limit > 0)
            for (uint16_t u : CopyUnits(bytes, size, limit - 1))
                units += char16_t(u);
    });
    return units;
}

A_Err RunScript(const PF_InData* in_data, const AEGP_UtilitySuite13& utility, AEGP_PluginID pluginId,
                const std::string& script, std::string& errorText)
{
    errorText.clear();
    if (!utility.AEGP_ExecuteScript)
        return PF_Err_INVALID_CALLBACK;
    AEGP_MemHandle result = nullptr, error = nullptr;
    const A_Err err = utility.AEGP_ExecuteScript(pluginId, script.c_str(), false, &result, &error);
    // Called only so that the result handle is freed; its text is discarded.
    MemHandleToUtf8(in_data, result);
    // errorText was cleared first, so it holds only this run's error text, and is empty when the
    // host gave no error handle.
    errorText = MemHandleToUtf8(in_data, error);
    return err;
}

std::string LayerNameUtf8(const PF_InData* in_data, AEGP_PluginID pluginId, AEGP_LayerH layer)
{
    if (!layer || pluginId == 0)
        return {};
    LayerSuite layers(in_data, kAEGPLayerSuite, kAEGPLayerSuiteVersion15);
    MemorySuite memory(in_data, kAEGPMemorySuite, kAEGPMemorySuiteVersion1);
    if (!layers || !memory || !layers->AEGP_GetLayerName)
        return {};
    AEGP_MemHandle own = nullptr, source = nullptr;
    // The host hands back two handles, the layer's own name and its source's name, and each must
    // be freed.
    if (layers->AEGP_GetLayerName(pluginId, layer, &own, &source) != 0)
        return {};
    std::string name = own ? HandleNameUtf8(*memory.get(), own) : std::string();
    // The source handle is converted even when the own name is kept, because HandleNameUtf8 is
    // what frees it.
    if (source) {
        std::string sourceName = HandleNameUtf8(*memory.get(), source);
        if (name.empty())
            name = std::move(sourceName);
    }
    return name;
}

AEGP_CompH GetOwnComp(const PF_InData* in_data, AEGP_LayerH* layerOut)
{
    if (!in_data)
        return nullptr;
    ScopedSuite<AEGP_PFInterfaceSuite1> pfInterface(in_data, kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1);
    LayerSuite layers(in_data, kAEGPLayerSuite, kAEGPLayerSuiteVersion15);
    if (!pfInterface || !layers || !pfInterface->AEGP_GetEffectLayer || !layers->AEGP_GetLayerParentComp)
        return nullptr;
    AEGP_LayerH layer = nullptr;
    AEGP_CompH comp = nullptr;
    // The layer comes from in_data's effect_ref and the composition from that layer; a failure or
    // null at either step returns null and leaves *layerOut as it was.
    if (pfInterface->AEGP_GetEffectLayer(in_data->effect_ref, &layer) != 0 || !layer ||
        layers->AEGP_GetLayerParentComp(layer, &comp) != 0 || !comp)
        return nullptr;
    if (layerOut)
        *layerOut = layer;
    return comp;
}

bool CompItemId(const PF_InData* in_data, AEGP_CompH comp, AEGP_ItemID& itemId)
{
    if (!comp)
        return false;
    CompSuite comps(in_data, kAEGPCompSuite, kAEGPCompSuiteVersion25);
    ItemSuite items(in_data, kAEGPItemSuite, kAEGPItemSuiteVersion14);
    if (!comps || !items || !comps->AEGP_GetItemFromComp || !items->AEGP_GetItemID)
        return false;
    AEGP_ItemH item = nullptr;
    AEGP_ItemID id = 0;
    // itemId is written only after both calls succeed, so any failure leaves the caller's value.
    if (comps->AEGP_GetItemFromComp(comp, &item) != 0 || !item || items->AEGP_GetItemID(item, &id) != 0)
        return false;
    itemId = id;
    return true;
}

bool IsGlobalControlsInstalled(const PF_InData* in_data)
{
    EffectSuite effects(in_data, kAEGPEffectSuite, kAEGPEffectSuiteVersion4);
    if (!effects || !effects->AEGP_GetNextInstalledEffect || !effects->AEGP_GetEffectMatchName)
        return true;
    AEGP_InstalledEffectKey key = AEGP_InstalledEffectKey_NONE;
    // Starting from the NONE key, each call yields the next installed effect; a failed call or a
    // NONE key marks the end of the list, meaning not installed. Reaching the cap of 100000 also
    // gives false.
    for (int n = 0; n < kMaxInstalledEffects; ++n) {
        AEGP_InstalledEffectKey next = AEGP_InstalledEffectKey_NONE;
        if (effects->AEGP_GetNextInstalledEffect(key, &next) != 0 || next == AEGP_InstalledEffectKey_NONE)
            return false;
        key = next;
        char buffer[kMatchNameBytes] = {};
        // An effect whose match name cannot be read is passed over; it does not end the search.
        if (effects->AEGP_GetEffectMatchName(key, buffer) == 0 &&
            std::string_view(buffer, strnlen(buffer, sizeof buffer)) == kGlobalEffectMatchName)
            return true;
    }
    return false;
}

bool EffectMatchNameIs(const PF_InData* in_data, AEGP_EffectRefH effect, const char* matchName)
{
    EffectSuite effects(in_data, kAEGPEffectSuite, kAEGPEffectSuiteVersion4);
    return effects && MatchNameIs(*effects.get(), effect, matchName);
}

bool FindGlobalControlsLayer(const PF_InData* in_data, AEGP_PluginID pluginId, AEGP_CompH comp,
                             GlobalControlsLayer& out)
{
    AEGP_LayerH found = nullptr;
    // The visitor returns true on its first match, which stops the walk, so only the topmost layer
    // carrying the effect is taken.
    WalkEffects(in_data, pluginId, comp, [&](const AEGP_EffectSuite4&, AEGP_LayerH layer, AEGP_EffectRefH e) {
        if (!EffectMatchNameIs(in_data, e, kGlobalEffectMatchName))
            return false;
        found = layer;
        return true;
    });
    if (!found)
        return false;
    out.layer = found;
    out.name = LayerNameUtf8(in_data, pluginId, found);
    // out.layer is filled even for a layer whose name comes back empty, and false is still
    // returned then.
    return !out.name.empty();
}

bool ReadEffectParam(const PF_InData* in_data, AEGP_PluginID pluginId, AEGP_EffectRefH effect, int stream,
                     A_Time compTime, double& out)
{
    StreamSuite streams(in_data, kAEGPStreamSuite, kAEGPStreamSuiteVersion11);
    if (!streams || !effect || !streams->AEGP_GetNewEffectStreamByIndex || !streams->AEGP_GetNewStreamValue ||
        !streams->AEGP_DisposeStreamValue || !streams->AEGP_DisposeStream)
        return false;
    AEGP_StreamRefH streamH = nullptr;
    if (streams->AEGP_GetNewEffectStreamByIndex(pluginId, effect, stream, &streamH) != 0 || !streamH)
        return false;
    AEGP_StreamValue2 value{};
    bool ok = false;
    // Reads the value at the given composition time; only the one_d member is used, so the stream
    // is read as one-dimensional.
    if (streams->AEGP_GetNewStreamValue(pluginId, streamH, AEGP_LTimeMode_CompTime, &compTime, false, &value) == 0) {
        // A NaN or infinite value counts as unreadable and leaves out unchanged.
        ok = std::isfinite(value.val.one_d);
        if (ok)
            out = value.val.one_d;
        // The value is disposed only when it was obtained; the stream is disposed on every path
        // once it was made.
        streams->AEGP_DisposeStreamValue(&value);
    }
    streams->AEGP_DisposeStream(streamH);
    return ok;
}

ExpressionResult PutExpression(const AEGP_StreamSuite11& streams, const AEGP_MemorySuite1& memory,
                               AEGP_PluginID pluginId, AEGP_StreamRefH stream, std::string_view text)
{
    std::string current;
    AEGP_MemHandle handle = nullptr;
    // A stream with no expression, or one that cannot be read, leaves current empty.
    if (streams.AEGP_GetExpression && streams.AEGP_GetExpression(pluginId, stream, &handle) == 0 && handle)
        current = HandleExpressionText(memory, handle);
    A_Boolean enabled = true;
    // An empty stored text is taken as enabled, so an empty wanted text counts as in place without
    // the state being asked.
    if (!current.empty() && streams.AEGP_GetExpressionState) {
        A_Boolean state = true;
        if (streams.AEGP_GetExpressionState(pluginId, stream, &state) == 0)
            enabled = state;
    }
    // An expression that matches but is switched off is written again and switched on.
    if (enabled && WithoutLineBreaks(text) == current)
        return kExpressionInPlace;
    // Each char is widened through uint8_t, so a byte above 127 becomes a unit from 128 to 255
    // rather than a sign-extended value; the trailing 0 ends the text for the host.
    std::vector<A_UTF16Char> wide(text.begin(), text.end());
    for (A_UTF16Char& u : wide)
        u = A_UTF16Char(uint8_t(u));
    wide.push_back(0);
    if (!streams.AEGP_SetExpression || streams.AEGP_SetExpression(pluginId, stream, wide.data()) != 0)
        return kExpressionNotSet;
    // The state call's result is not checked, so kExpressionSet only says the text was accepted.
    if (streams.AEGP_SetExpressionState)
        streams.AEGP_SetExpressionState(pluginId, stream, true);
    return kExpressionSet;
}

bool LinkEffect(const PF_InData* in_data, AEGP_PluginID pluginId, AEGP_EffectRefH effect, std::string_view name,
                bool* changed)
{
    StreamSuite streams(in_data, kAEGPStreamSuite, kAEGPStreamSuiteVersion11);
    if (!streams || !effect || name.empty() || !streams->AEGP_GetNewEffectStreamByIndex)
        return false;
    if (streams->AEGP_GetEffectNumParamStreams) {
        A_long count = 0;
        // An effect reporting fewer than 98 streams cannot hold streams 52 to 97, so it is
        // refused; when the count entry is missing or fails, linking is tried anyway.
        if (streams->AEGP_GetEffectNumParamStreams(effect, &count) == 0 && count < kMainEffectStreamCount)
            return false;
    }
    MemorySuite memory(in_data, kAEGPMemorySuite, kAEGPMemorySuiteVersion1);
    int done = 0;
    // Walks streams 52 to 97, the place stream first and then the 45 mirrors, taking each one's
    // wanted text from LinkedStreamExpression.
    for (int i = kStreamGlobalRank; i < kStreamGlobalRank + kLinkedStreamCount; ++i) {
        AEGP_StreamRefH stream = nullptr;
        if (streams->AEGP_GetNewEffectStreamByIndex(pluginId, effect, i, &stream) != 0 || !stream)
            continue;
        // Without the Memory suite nothing is written and done stays short, so the result is
        // false.
        if (memory) {
            const ExpressionResult result =
                PutExpression(*streams.get(), *memory.get(), pluginId, stream, LinkedStreamExpression(name, i));
            // An expression already in place and a newly set one both count toward done; only a
            // refused or impossible write leaves a stream unlinked.
            if (result != kExpressionNotSet)
                ++done;
            if (result == kExpressionSet && changed)
                *changed = true;
        }
        if (streams->AEGP_DisposeStream)
            streams->AEGP_DisposeStream(stream);
    }
    // A stream that could not be had also leaves done short, so true means all 46 expressions are
    // in place now.
    return done == kLinkedStreamCount;
}

int LinkAllEffects(const PF_InData* in_data, AEGP_PluginID pluginId, AEGP_CompH comp, std::string_view name,
                   int* linkedAnew, int* failures)
{
    int count = 0, anew = 0, failed = 0;
    WalkEffects(in_data, pluginId, comp, [&](const AEGP_EffectSuite4& effects, AEGP_LayerH, AEGP_EffectRefH e) {
        // Every main effect is linked, whether or not its Use Global Controls is on; other effects
        // are ignored.
        if (MatchNameIs(effects, e, kMainEffectMatchName)) {
            ++count;
            bool changed = false;
            if (!LinkEffect(in_data, pluginId, e, name, &changed))
                ++failed;
            if (changed)
                ++anew;
        }
        // Never stops the walk, so every layer and effect up to the caps is seen.
        return false;
    });
    if (linkedAnew)
        *linkedAnew = anew;
    if (failures)
        *failures = failed;
    // Copied because a string_view need not end in the zero that %s needs.
    const std::string quoted(name);
    Log("global controls: %d Corvintallish effects in the comp, %d linked anew to \"%s\"%s", count, anew,
        quoted.c_str(), failed > 0 ? " (some could not be)" : "");
    return count;
}

int CountLinkedEffects(const PF_InData* in_data, AEGP_PluginID pluginId, AEGP_CompH comp, A_Time compTime,
                       int* all)
{
    int followers = 0, mains = 0;
    WalkEffects(in_data, pluginId, comp, [&](const AEGP_EffectSuite4& effects, AEGP_LayerH, AEGP_EffectRefH e) {
        if (MatchNameIs(effects, e, kMainEffectMatchName)) {
            ++mains;
            double use = 0.0, rank = -1.0;
            // An effect follows when Use Global Controls reads above 0.5 and Global Rank above
            // -0.5; Global Rank is read only when the first test passes. Example: use 1 with rank
            // -1 counts toward all but not as a follower.
            if (ReadEffectParam(in_data, pluginId, e, kStreamUseGlobalControls, compTime, use) && use > 0.5 &&
                ReadEffectParam(in_data, pluginId, e, kStreamGlobalRank, compTime, rank) && rank > -0.5)
                ++followers;
        }
        return false;
    });
    if (all)
        *all = mains;
    return followers;
}

}  // namespace zub
