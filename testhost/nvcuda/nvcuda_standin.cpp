// The stand-in CUDA driver: see nvcuda_standin.h.
#include "testhost/nvcuda/nvcuda_standin.h"

#include "render/zub_raster.h"

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Shared state behind every entry and test export. memory maps each allocation's base address to
// its host bytes, calls counts calls per entry name, faults holds the injected failures, depth is
// the push/pop balance, and last keeps the parameters of the most recent launch.
struct Driver {
    std::recursive_mutex mutex;
    std::map<zcu_deviceptr, std::vector<uint8_t>> memory;  // by base address
    zcu_deviceptr next = 0x10000000;
    std::map<std::string, int> calls;
    std::string log;
    struct Fault {
        std::string entry;
        int at;
        zcu_result result;
    };
    std::vector<Fault> faults;
    int depth = 0;
    int liveModules = 0;
    int badAccesses = 0;
    bool launched = false;
    ZubStubLaunch last{};
};

// A function-local static, so the state exists before the first entry runs, whichever export is
// called first.
Driver& D()
{
    static Driver driver;
    return driver;
}

// Counts a call; the injected result when this call is to fail, else 0.
zcu_result Enter(const char* entry, const std::string& detail = {})
{
    Driver& d = D();
    std::lock_guard lock(d.mutex);
    // Counting comes first, so a fault whose at equals n fires on exactly that call. The first
    // matching fault wins, and later calls pass because the count has moved on. The log joins
    // calls with commas, e.g. "cuCtxPushCurrent_v2,cuMemcpyHtoDAsync_v2:64".
    const int n = ++d.calls[entry];
    if (!d.log.empty())
        d.log += ",";
    d.log += entry + detail;
    for (const auto& f : d.faults)
        if (f.at == n && f.entry == entry)
            return f.result;
    return ZCU_SUCCESS;
}

// Host memory of [address, address + bytes) inside one allocation, else null
// (and the access counted as bad).
uint8_t* Span(zcu_deviceptr address, size_t bytes)
{
    // Callers hold the mutex. upper_bound followed by one step back finds the last allocation
    // starting at or before address.
    Driver& d = D();
    auto it = d.memory.upper_bound(address);
    if (it != d.memory.begin()) {
        --it;
        const zcu_deviceptr base = it->first;
        const size_t size = it->second.size();
        // Written as address - base <= size - bytes so nothing overflows. For a 64-byte block, 8
        // bytes at offset 60 gives 60 <= 56, which is false, so the span is refused even though it
        // starts inside.
        if (address >= base && bytes <= size && address - base <= size - bytes)
            return it->second.data() + (address - base);
    }
    ++d.badAccesses;
    return nullptr;
}

// An injected "failure" that succeeds without giving anything back.
constexpr zcu_result kSucceedEmpty = ZUB_STUB_SUCCEED_EMPTY;

struct Module {
    int unused = 0;
};
struct Function {
    Module* module;
};

}  // namespace

extern "C" {

// ---- the driver entries ----

zcu_result ZUB_GPU_CALL cuCtxPushCurrent_v2(zcu_context context)
{
    // An injected fault is returned before the argument check, so even a valid push can be made to
    // fail without changing the depth.
    if (const zcu_result r = Enter("cuCtxPushCurrent_v2"))
        return r;
    if (!context)
        return ZCU_ERROR_INVALID_VALUE;
    std::lock_guard lock(D().mutex);
    ++D().depth;
    return ZCU_SUCCESS;
}

zcu_result ZUB_GPU_CALL cuCtxPopCurrent_v2(zcu_context* context)
{
    if (const zcu_result r = Enter("cuCtxPopCurrent_v2"))
        return r;
    std::lock_guard lock(D().mutex);
    // A pop with nothing pushed fails and leaves depth at zero. The context handed back is a fixed
    // non-null value, not the one pushed.
    if (D().depth == 0)
        return ZCU_ERROR_INVALID_VALUE;
    --D().depth;
    if (context)
        *context = reinterpret_cast<zcu_context>(0x1);
    return ZCU_SUCCESS;
}

zcu_result ZUB_GPU_CALL cuModuleLoadDataEx(zcu_module* module, const void* image, unsigned int, int*, void**)
{
    if (const zcu_result r = Enter("cuModuleLoadDataEx"))
        return r;
    if (!module || !image)
        return ZCU_ERROR_INVALID_VALUE;
    // A PTX text for sm_50 with the kernel's entry.
    const char* text = static_cast<const char*>(image);
    // strstr needs the image to be NUL-terminated text. An image lacking either marker fails with
    // 218, and no module is counted.
    if (!std::strstr(text, ".target sm_50") || !std::strstr(text, ".entry zub_render_bgra"))
        return 218;  // an invalid PTX
    std::lock_guard lock(D().mutex);
    ++D().liveModules;
    *module = reinterpret_cast<zcu_module>(new Module);
    return ZCU_SUCCESS;
}

zcu_result ZUB_GPU_CALL cuModuleGetFunction(zcu_function* function, zcu_module module, const char* name)
{
    // Only this entry treats ZUB_STUB_SUCCEED_EMPTY specially: it returns success and leaves
    // *function untouched. Every other entry returns an injected result as it is.
    if (const zcu_result r = Enter("cuModuleGetFunction"))
        return r == kSucceedEmpty ? ZCU_SUCCESS : r;
    if (!function || !module || !name)
        return ZCU_ERROR_INVALID_VALUE;
    if (std::strcmp(name, "zub_render_bgra") != 0)
        return ZCU_ERROR_NOT_FOUND;
    // Functions come from a ring of 64 static slots, so the 65th lookup reuses the first slot.
    static Function functions[64];
    static int used = 0;
    std::lock_guard lock(D().mutex);
    Function& f = functions[used++ % 64];
    f.module = reinterpret_cast<Module*>(module);
    *function = reinterpret_cast<zcu_function>(&f);
    return ZCU_SUCCESS;
}

zcu_result ZUB_GPU_CALL cuModuleUnload(zcu_module module)
{
    if (const zcu_result r = Enter("cuModuleUnload"))
        return r;
    if (!module)
        return ZCU_ERROR_INVALID_VALUE;
    std::lock_guard lock(D().mutex);
    --D().liveModules;
    delete reinterpret_cast<Module*>(module);
    return ZCU_SUCCESS;
}

zcu_result ZUB_GPU_CALL cuMemcpyHtoDAsync_v2(zcu_deviceptr destination, const void* source, size_t bytes,
                                             zcu_stream)
{
    // The size goes into the call log after a colon, so a 64-byte copy logs as
    // cuMemcpyHtoDAsync_v2:64.
    std::string size = ":";
    size += std::to_string(bytes);
    if (const zcu_result r = Enter("cuMemcpyHtoDAsync_v2", size))
        return r;
    std::lock_guard lock(D().mutex);
    // A copy needs a pushed context, then needs the whole destination range inside one allocation.
    // A refused range also counts as a bad access.
    if (D().depth == 0)
        return 201;  // no current context
    uint8_t* target = Span(destination, bytes);
    if (!target || !source)
        return ZCU_ERROR_INVALID_VALUE;
    std::memcpy(target, source, bytes);
    return ZCU_SUCCESS;
}

zcu_result ZUB_GPU_CALL cuLaunchKernel(zcu_function function, unsigned gx, unsigned gy, unsigned gz, unsigned bx,
                                       unsigned by, unsigned bz, unsigned sharedBytes, zcu_stream stream,
                                       void** params, void** extra)
{
    if (const zcu_result r = Enter("cuLaunchKernel"))
        return r;
    Driver& d = D();
    std::lock_guard lock(d.mutex);
    // A launch needs a function, a params array, no extra array and a pushed context.
    if (!function || !params || extra || d.depth == 0)
        return ZCU_ERROR_INVALID_VALUE;
    ZubStubLaunch& l = d.last;
    // The launch is recorded and launched is set before the size checks below, so
    // zubStubLastLaunch reports even a launch that then fails.
    l = ZubStubLaunch{{gx, gy, gz}, {bx, by, bz}, sharedBytes, stream, {}, {}};
    // The twelve parameters interleave pointers and 32-bit ints in this order: triangle records,
    // bin starts, bin list, tiles across, source, source pitch, source width, source height,
    // destination, destination pitch, output width, output height.
    static constexpr int kPointerSlots[5] = {0, 1, 2, 4, 8};
    static constexpr int kIntSlots[7] = {3, 5, 6, 7, 9, 10, 11};
    for (int i = 0; i < 5; ++i)
        std::memcpy(&l.pointers[i], params[kPointerSlots[i]], sizeof(zcu_deviceptr));
    for (int i = 0; i < 7; ++i)
        std::memcpy(&l.ints[i], params[kIntSlots[i]], sizeof(int32_t));
    d.launched = true;
    const int tilesX = l.ints[0], srcPitch = l.ints[1], srcW = l.ints[2], srcH = l.ints[3], dstPitch = l.ints[4],
              outW = l.ints[5], outH = l.ints[6];
    if (tilesX < 0 || outW < 0 || outH < 0 || srcW < 0 || srcH < 0)
        return ZCU_ERROR_INVALID_VALUE;

    // Every buffer the kernel can touch lies inside an allocation.
    const int tilesY = (outH + 15) / 16;
    // Tiles are 16 pixels high, so outH 1080 gives 68 rows. Bin starts holds one int per tile plus
    // a final entry, read at index tilesX * tilesY, that gives the total bin-list length.
    const auto* binStart = reinterpret_cast<const int32_t*>(
        Span(l.pointers[1], (size_t(tilesX) * size_t(tilesY) + 1) * sizeof(int32_t)));
    if (!binStart)
        return ZCU_ERROR_LAUNCH_FAILED;
    const int32_t binCount = binStart[size_t(tilesX) * size_t(tilesY)];
    // At least one int is required even for an empty bin list. The largest triangle index in the
    // list fixes how many ZUB_TRI-float triangle records must exist.
    const auto* binList = reinterpret_cast<const int32_t*>(Span(l.pointers[2], size_t(std::max(binCount, 1)) * 4));
    int32_t maxTriangle = 0;
    for (int32_t k = 0; binList && k < binCount; ++k)
        maxTriangle = std::max(maxTriangle, binList[k]);
    const auto* tri = reinterpret_cast<const float*>(Span(l.pointers[0], (size_t(maxTriangle) + 1) * ZUB_TRI * 4));
    const float* src = nullptr;
    // Pitches count pixels of 16 bytes (four floats). The source must reach the last pixel of its
    // last row, (srcH - 1) * srcPitch + srcW pixels, and is only checked when it has pixels.
    if (srcW > 0 && srcH > 0)
        src = reinterpret_cast<const float*>(
            Span(l.pointers[3], (size_t(srcH - 1) * size_t(srcPitch) + size_t(srcW)) * 16));
    // The destination is checked the same way, with a zero width or height treated as one, so at
    // least one pixel must be allocated.
    auto* dst = reinterpret_cast<float*>(
        Span(l.pointers[4], (size_t(std::max(outH, 1) - 1) * size_t(dstPitch) + size_t(std::max(outW, 1))) * 16));
    // Any missing buffer fails the launch before a pixel is shaded. After that, every thread of
    // gx*bx by gy*by by gz*bz runs, and only those with x < outW and y < outH shade. A grid of 2
    // blocks of 16 for outW 20 leaves 12 threads idle, and each z slice shades the same pixels
    // again.
    if (!binList || !tri || !dst || (srcW > 0 && srcH > 0 && !src))
        return ZCU_ERROR_LAUNCH_FAILED;

    // Exactly the threads asked for, each shading its pixel when it has one.
    for (unsigned z = 0; z < gz * bz; ++z)
        for (unsigned y = 0; y < gy * by; ++y)
            for (unsigned x = 0; x < gx * bx; ++x)
                if (int(x) < outW && int(y) < outH)
                    zub_shade_bgra(tri, binStart, binList, tilesX, src, srcPitch, srcW, srcH, dst, dstPitch, int(x),
                                   int(y));
    return ZCU_SUCCESS;
}

zcu_result ZUB_GPU_CALL cuStreamSynchronize(zcu_stream)
{
    if (const zcu_result r = Enter("cuStreamSynchronize"))
        return r;
    std::lock_guard lock(D().mutex);
    // Synchronising needs a pushed context; copies and launches complete at call time, so there is
    // nothing to wait for.
    return D().depth > 0 ? ZCU_SUCCESS : 201;
}

// ---- test exports ----

void zubStubReset()
{
    // Memory, the next address and the live module count survive a reset, so allocations made
    // before it stay valid.
    Driver& d = D();
    std::lock_guard lock(d.mutex);
    d.calls.clear();
    d.log.clear();
    d.faults.clear();
    d.depth = 0;
    d.badAccesses = 0;
    d.launched = false;
}

zcu_deviceptr zubStubAlloc(size_t bytes)
{
    Driver& d = D();
    std::lock_guard lock(d.mutex);
    const zcu_deviceptr address = d.next;
    // Each block starts on a 64 KiB boundary and is followed by at least 64 KiB that belongs to no
    // allocation. A 100-byte block moves next on by 65536 + 65536, so an access just past its end
    // is refused by Span.
    d.next += (bytes + 0xFFFF) / 0x10000 * 0x10000 + 0x10000;  // a gap after every block
    // New memory is filled with 0xCD bytes rather than zeros.
    d.memory[address].assign(bytes, 0xCD);
    return address;
}

int zubStubFree(zcu_deviceptr memory)
{
    std::lock_guard lock(D().mutex);
    // Only a base address returned by zubStubAlloc frees anything; an address inside a block, or
    // one freed twice, returns 1.
    return D().memory.erase(memory) == 1 ? 0 : 1;
}

int zubStubWrite(zcu_deviceptr memory, const void* bytes, size_t count)
{
    std::lock_guard lock(D().mutex);
    uint8_t* target = Span(memory, count);
    if (!target)
        return 1;
    std::memcpy(target, bytes, count);
    return 0;
}

int zubStubRead(zcu_deviceptr memory, void* bytes, size_t count)
{
    std::lock_guard lock(D().mutex);
    const uint8_t* source = Span(memory, count);
    if (!source)
        return 1;
    std::memcpy(bytes, source, count);
    return 0;
}

int zubStubLiveAllocations()
{
    std::lock_guard lock(D().mutex);
    return int(D().memory.size());
}

int zubStubCalls(const char* entry)
{
    std::lock_guard lock(D().mutex);
    // A null entry is looked up as the empty name.
    const auto it = D().calls.find(entry ? entry : "");
    return it == D().calls.end() ? 0 : it->second;
}

void zubStubFailCall(const char* entry, int k, zcu_result result)
{
    std::lock_guard lock(D().mutex);
    // The fault fires on the k-th call from now: with 3 calls already made, k = 1 fails the
    // fourth.
    D().faults.push_back({entry ? entry : "", D().calls[entry ? entry : ""] + k, result});
}

int zubStubDepth()
{
    std::lock_guard lock(D().mutex);
    return D().depth;
}

int zubStubLiveModules()
{
    std::lock_guard lock(D().mutex);
    return D().liveModules;
}

int zubStubBadAccesses()
{
    std::lock_guard lock(D().mutex);
    return D().badAccesses;
}

int zubStubLastLaunch(ZubStubLaunch* out)
{
    std::lock_guard lock(D().mutex);
    // Returns 1 until a launch has been recorded since the last reset, or when out is null.
    if (!D().launched || !out)
        return 1;
    *out = D().last;
    return 0;
}

const char* zubStubCallLog()
{
    std::lock_guard lock(D().mutex);
    // The pointer refers to the log string itself, which the next logged call or reset changes.
    return D().log.c_str();
}

}  // extern "C"
