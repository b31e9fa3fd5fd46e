/*
 * Plays the host application for an effect plug-in under test. Only one Host may exist at a time,
 * and it registers itself in a global pointer so the C callbacks it hands out (suite acquire and
 * release, the handle suite, AEGP registration) can find it through Current. Suites are kept as
 * byte copies keyed by name and version, with acquire and release counts. Every callback first
 * passes through Enter, which counts calls per name and returns errors injected with FailCall, and
 * Unreleased sums up everything left unbalanced. Handles are heap cells holding a pointer to a
 * block's bytes, so a resize can move the data behind a handle.
 */
#include "testhost/testhost.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace zub::testhost {

namespace {

std::atomic<Host*> g_current{nullptr};

constexpr A_long kApplIdFXTC = 0x46585443;  // 'FXTC'

A_Err RegisterWithAEGP(AEGP_GlobalRefcon, const A_char* name, AEGP_PluginID* id)
{
    // Fails when no Host exists. An injected fault is checked next, before the id pointer.
    Host* host = Host::Current();
    if (!host)
        return 1;
    if (const A_Err err = host->Enter("AEGP_RegisterWithAEGP"))
        return err;
    if (!id)
        return 3;
    // A null name is stored as empty, and nextPluginId is handed out as it is, without being
    // advanced here.
    host->registeredName = name ? name : "";
    *id = host->nextPluginId;
    return 0;
}

}  // namespace

PF_Err RecordRegistration(PF_PluginDataPtr inPtr, const A_char* name, const A_char* matchName,
                          const A_char* category, const A_char* entryPoint, A_long kind, A_long apiMajor,
                          A_long apiMinor, A_long reservedInfo, const A_char* supportUrl)
{
    auto* r = static_cast<Registration*>(inPtr);
    if (!r)
        return PF_Err_BAD_CALLBACK_PARAM;
    // Null strings are stored as "(null)" so tests can tell a null from an empty string. calls
    // counts registrations, and answer is returned to the plug-in as the result.
    auto text = [](const A_char* s) { return std::string(s ? s : "(null)"); };
    ++r->calls;
    r->name = text(name);
    r->matchName = text(matchName);
    r->category = text(category);
    r->entryPoint = text(entryPoint);
    r->supportUrl = text(supportUrl);
    r->kind = kind;
    r->apiMajor = apiMajor;
    r->apiMinor = apiMinor;
    r->reservedInfo = reservedInfo;
    return r->answer;
}

Host::Host() : comps(1), comp(comps.front()), layer(comp.AddLayer(1))
{
    Host* expected = nullptr;
    // Constructing a second Host while one is alive aborts the process.
    if (!g_current.compare_exchange_strong(expected, this))
        std::abort();  // one host at a time

    basic_.AcquireSuite = &AcquireSuiteCallback;
    basic_.ReleaseSuite = &ReleaseSuiteCallback;

    // effect_ref carries the Host itself.
    in_data.effect_ref = reinterpret_cast<PF_ProgPtr>(this);
    in_data.version = {13, 28};
    in_data.appl_id = kApplIdFXTC;
    in_data.current_time = 0;
    in_data.time_step = 1;
    // total_time 300 at time_scale 30 is ten seconds of 1920 by 1080 frames, one time unit per
    // step.
    in_data.total_time = 300;
    in_data.time_scale = 30;
    in_data.width = 1920;
    in_data.height = 1080;
    in_data.extent_hint = {0, 0, 1920, 1080};
    in_data.downsample_x = {1, 1};
    in_data.downsample_y = {1, 1};
    in_data.pixel_aspect_ratio = {1, 1};
    in_data.pica_basicP = &basic_;

    AEGP_UtilitySuite13 utility{};
    utility.AEGP_RegisterWithAEGP = &RegisterWithAEGP;
    AddSuite(kAEGPUtilitySuite, kAEGPUtilitySuiteVersion13, utility);

    PF_HandleSuite2 handles{};
    handles.host_new_handle = &HostNewHandle;
    handles.host_lock_handle = &HostLockHandle;
    handles.host_unlock_handle = &HostUnlockHandle;
    handles.host_dispose_handle = &HostDisposeHandle;
    handles.host_get_handle_size = &HostGetHandleSize;
    handles.host_resize_handle = &HostResizeHandle;
    AddSuite(kPFHandleSuite, kPFHandleSuiteVersion2, handles);

    OfferParamSuites();
    OfferProjectSuites();
    OfferEffectSuites();
    OfferDrawbotSuites();
    OfferFrameCallbacks();
    OfferLayerRenderSuites();
}

Host::~Host()
{
    // Pre-render data and GPU state are released while g_current still points here, so callbacks
    // made during that still find this Host.
    DeletePreRenderData();
    ReleaseGpu();
    // NewHandle allocated the cells separately from the blocks, so each cell is deleted here; the
    // blocks go with the map.
    for (auto& [handle, block] : handles_)
        delete reinterpret_cast<void**>(handle);
    g_current.store(nullptr);
}

Host* Host::Current() { return g_current.load(); }

void Host::SetArbitrary(int index, const std::vector<uint8_t>& bytes)
{
    PF_ParamDef& def = Param(index);
    // The previous handle is disposed first, so repeated calls leave one live handle for the
    // parameter.
    if (def.u.arb_d.value)
        DisposeHandle(def.u.arb_d.value);
    def.u.arb_d.value = NewHandle(bytes);
}

PF_Err Host::Run(PF_EffectMainPtr effectMain, PF_Cmd cmd, void* extra, PF_ParamDef** params, PF_LayerDef* output)
{
    // Each command starts with an empty return message, no out flags and no change flags, so
    // results never carry over from the previous command.
    std::memset(out_data.return_msg, 0, sizeof out_data.return_msg);
    out_data.out_flags = 0;
    for (PF_ParamDef* p : paramPointers_)
        p->uu.change_flags = PF_ChangeFlag_NONE;
    // num_params is refreshed on every run, and the host's own parameter array is used unless the
    // caller passes another.
    in_data.num_params = ParamCount();
    PF_ParamDef** array = params ? params : Params();
    return CallInMode(callMode, [&] { return effectMain(cmd, &in_data, &out_data, array, output, extra); });
}

std::vector<CallMode> CallModes()
{
    const FloatMode d = DefaultFloatModeValue();
    // Clearing the invalid and divide-by-zero mask bits makes those exceptions trap in the two
    // modes built from unmasked.
    const uint32_t unmasked = d.mxcsr & ~(kMxcsrInvalidMask | kMxcsrDivideByZeroMask);
    return {
        {"default", d},
        {"denormals-are-zero, flush-to-zero, toward zero",
         {d.mxcsr | kMxcsrDenormalsAreZero | kMxcsrFlushToZero | kMxcsrRoundTowardZero, d.x87}},
        {"round up, exceptions unmasked", {unmasked | kMxcsrRoundUp, d.x87}},
        {"round down, exceptions unmasked", {unmasked | kMxcsrRoundDown, uint16_t(d.x87 | 0x0400)}},
    };
}

void Host::NoteFloatMode(const FloatMode& given, const FloatMode& left)
{
    // Only the MXCSR control bits are compared, so status flags raised by the call do not count.
    // Any difference in the x87 word does count.
    if (((given.mxcsr ^ left.mxcsr) & kMxcsrControlBits) != 0 || given.x87 != left.x87) {
        std::lock_guard lock(mutex_);
        ++floatModeChanges_;
    }
}

PF_Err Host::ChangeParam(PF_EffectMainPtr effectMain, int index)
{
    // changeExtra_ is a member, so the pointer handed to the plug-in stays valid for the whole
    // call.
    changeExtra_.param_index = index;
    return Run(effectMain, PF_Cmd_USER_CHANGED_PARAM, &changeExtra_);
}

void* Host::AddSuiteBytes(const char* name, int32_t version, const void* bytes, size_t size)
{
    std::lock_guard lock(mutex_);
    // Adding a name and version already known replaces its bytes and offers it again, keeping its
    // acquire and release counts.
    SuiteEntry* entry = Entry(name, version);
    if (!entry) {
        // Entries are held by pointer, so growing suites_ does not move them.
        suites_.push_back(std::make_unique<SuiteEntry>());
        entry = suites_.back().get();
        entry->name = name;
        entry->version = version;
    }
    entry->bytes.assign(static_cast<const unsigned char*>(bytes), static_cast<const unsigned char*>(bytes) + size);
    entry->offered = true;
    // The stored copy is returned so a test can change the suite in place after offering it.
    return entry->bytes.data();
}

void* Host::FindSuite(const char* name, int32_t version)
{
    std::lock_guard lock(mutex_);
    SuiteEntry* entry = Entry(name, version);
    return entry && entry->offered ? entry->bytes.data() : nullptr;
}

// Callers hold mutex_. Matching is on both version and name, so each version of a suite is its own
// entry.
Host::SuiteEntry* Host::Entry(const char* name, int32_t version) const
{
    for (const auto& entry : suites_)
        if (entry->version == version && entry->name == name)
            return entry.get();
    return nullptr;
}

void Host::RemoveSuite(const char* name, int32_t version)
{
    std::lock_guard lock(mutex_);
    // The entry is only marked as not offered. Later acquires fail, while the counts stay for
    // Acquired, Released and Unreleased.
    if (SuiteEntry* entry = Entry(name, version))
        entry->offered = false;
}

int Host::Acquired(const char* name, int32_t version) const
{
    std::lock_guard lock(mutex_);
    const SuiteEntry* entry = Entry(name, version);
    return entry ? entry->acquired : 0;
}

int Host::Released(const char* name, int32_t version) const
{
    std::lock_guard lock(mutex_);
    const SuiteEntry* entry = Entry(name, version);
    return entry ? entry->released : 0;
}

std::string Host::Unreleased() const
{
    std::lock_guard lock(mutex_);
    std::ostringstream out;
    // An empty result means every counted resource is balanced; each problem adds a clause ending
    // in "; ".
    for (const auto& entry : suites_)
        if (entry->acquired != entry->released)
            out << '"' << entry->name << "\" " << entry->version << ": acquired " << entry->acquired
                << ", released " << entry->released << "; ";
    if (checkouts_ != checkins_)
        out << "parameters: checked out " << checkouts_ << ", checked in " << checkins_ << "; ";
    std::map<std::string, int> live;
    // Anything still in handed_ counts as not given back, grouped by its kind.
    for (const auto& [reference, handed] : handed_)
        ++live[handed->kind];
    for (const auto& [kind, count] : live)
        out << kind << ": " << count << " not given back; ";
    if (livePixelCheckouts_ != 0 || badPixelCheckins_ != 0)
        out << "layer pixels: " << livePixelCheckouts_ << " not checked in, " << badPixelCheckins_
            << " bad check-ins; ";
    if (!deviceBuffers_.empty() || badDeviceFrees_ != 0)
        out << "device memory: " << deviceBuffers_.size() << " not freed, " << badDeviceFrees_ << " bad frees; ";
    if (gpuData)
        out << "GPU data not set down; ";
    if (damagedWorlds_ != 0)
        out << "worlds: guard bytes overwritten " << damagedWorlds_ << " times; ";
    if (floatModeChanges_ != 0)
        out << "floating-point mode: " << floatModeChanges_ << " calls left another mode behind; ";
    return out.str();
}

void Host::FailCall(const std::string& call, int k, int32_t error)
{
    std::lock_guard lock(mutex_);
    // As in Enter's matching, the fault fires on the k-th call from now: after 2 calls, k = 1
    // fails the third.
    faults_.push_back({call, calls_[call] + k, error});
}

int32_t Host::Enter(const char* call)
{
    std::lock_guard lock(mutex_);
    // The call is counted even when a fault fires.
    const int count = ++calls_[call];
    for (const Fault& fault : faults_)
        if (fault.atCount == count && fault.call == call)
            return fault.error;
    return 0;
}

int Host::Calls(const std::string& call) const
{
    std::lock_guard lock(mutex_);
    const auto it = calls_.find(call);
    return it == calls_.end() ? 0 : it->second;
}

SPErr Host::AcquireSuiteCallback(const char* name, int32_t version, const void** suite)
{
    Host* host = Current();
    if (!host || !name || !suite)
        return kSuiteNotFound;
    // An injected fault returns before *suite is written and without counting an acquire.
    if (const int32_t err = host->Enter("AcquireSuite"))
        return err;
    std::lock_guard lock(host->mutex_);
    SuiteEntry* entry = host->Entry(name, version);
    if (!entry || !entry->offered) {
        *suite = nullptr;
        return kSuiteNotFound;
    }
    ++entry->acquired;
    *suite = entry->bytes.data();
    return 0;
}

SPErr Host::ReleaseSuiteCallback(const char* name, int32_t version)
{
    Host* host = Current();
    if (!host || !name)
        return kSuiteNotFound;
    std::lock_guard lock(host->mutex_);
    // The Enter result is ignored, so a release cannot be made to fail. A release of a suite that
    // has since been removed still counts, since its entry remains.
    host->Enter("ReleaseSuite");
    SuiteEntry* entry = host->Entry(name, version);
    if (!entry)
        return kSuiteNotFound;
    ++entry->released;
    return 0;
}

// ---- handles ----

namespace {
constexpr uint8_t kLeftover = 0xCD;
}  // namespace

Host::HandleBlock* Host::Block(PF_Handle handle) const
{
    // Callers hold mutex_.
    const auto it = handles_.find(handle);
    return it == handles_.end() ? nullptr : it->second.get();
}

PF_Handle Host::NewHandle(const std::vector<uint8_t>& bytes)
{
    std::lock_guard lock(mutex_);
    auto block = std::make_unique<HandleBlock>();
    // Reserving at least one byte gives even an empty handle a non-null block address.
    block->bytes.reserve(std::max<size_t>(bytes.size(), 1));  // a block address even for no bytes
    block->bytes.assign(bytes.begin(), bytes.end());
    // The handle is the address of a heap cell holding the data pointer, so dereferencing the
    // handle yields the bytes.
    auto* cell = new void*(block->bytes.data());
    block->cell = cell;
    PF_Handle handle = cell;
    handles_[handle] = std::move(block);
    return handle;
}

std::vector<uint8_t> Host::HandleBytes(PF_Handle handle) const
{
    std::lock_guard lock(mutex_);
    const HandleBlock* block = Block(handle);
    return block ? block->bytes : std::vector<uint8_t>{};
}

bool Host::IsLiveHandle(PF_Handle handle) const
{
    std::lock_guard lock(mutex_);
    return Block(handle) != nullptr;
}

void Host::DisposeHandle(PF_Handle handle)
{
    std::lock_guard lock(mutex_);
    // Disposing an unknown or already disposed handle only raises badHandleCalls_.
    if (!Block(handle)) {
        ++badHandleCalls_;
        return;
    }
    handles_.erase(handle);
    delete reinterpret_cast<void**>(handle);
}

int Host::LiveHandles() const
{
    std::lock_guard lock(mutex_);
    return int(handles_.size());
}

int Host::LockedHandles() const
{
    std::lock_guard lock(mutex_);
    int locked = 0;
    for (const auto& [handle, block] : handles_)
        locked += block->locks > 0 ? 1 : 0;
    return locked;
}

int Host::BadHandleCalls() const
{
    std::lock_guard lock(mutex_);
    return badHandleCalls_;
}

PF_Handle Host::HostNewHandle(A_u_longlong size)
{
    Host* host = Current();
    // Sizes above 4 GiB return null, as does an injected fault. New bytes are filled with
    // kLeftover rather than zeros.
    if (!host || host->Enter("host_new_handle") != 0 || size > (A_u_longlong(1) << 32))
        return nullptr;
    return host->NewHandle(std::vector<uint8_t>(size_t(size), kLeftover));
}

void* Host::HostLockHandle(PF_Handle handle)
{
    Host* host = Current();
    if (!host || host->Enter("host_lock_handle") != 0)
        return nullptr;
    std::lock_guard lock(host->mutex_);
    HandleBlock* block = host->Block(handle);
    if (!block)
        return nullptr;
    // Each lock adds one to a count and returns the current data pointer. Locks do not pin the
    // data, which a resize still moves.
    ++block->locks;
    return block->bytes.data();
}

void Host::HostUnlockHandle(PF_Handle handle)
{
    Host* host = Current();
    if (!host)
        return;
    host->Enter("host_unlock_handle");
    std::lock_guard lock(host->mutex_);
    HandleBlock* block = host->Block(handle);
    // Unlocking an unknown or unlocked handle counts as bad and changes nothing.
    if (!block || block->locks == 0)
        ++host->badHandleCalls_;
    else
        --block->locks;
}

void Host::HostDisposeHandle(PF_Handle handle)
{
    if (Host* host = Current()) {
        // Disposing does not check the lock count, so a locked handle is freed too.
        host->Enter("host_dispose_handle");
        host->DisposeHandle(handle);
    }
}

A_u_longlong Host::HostGetHandleSize(PF_Handle handle)
{
    Host* host = Current();
    if (!host)
        return 0;
    host->Enter("host_get_handle_size");
    std::lock_guard lock(host->mutex_);
    const HandleBlock* block = host->Block(handle);
    return block ? block->bytes.size() : 0;
}

PF_Err Host::HostResizeHandle(A_u_longlong size, PF_Handle* handle)
{
    Host* host = Current();
    if (!host || !handle)
        return PF_Err_BAD_CALLBACK_PARAM;
    if (const int32_t err = host->Enter("host_resize_handle"))
        return err;
    std::lock_guard lock(host->mutex_);
    HandleBlock* block = host->Block(*handle);
    if (!block) {
        ++host->badHandleCalls_;
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    // The fault and unknown-handle checks come before the size limit, which returns out of memory
    // and leaves the block as it was.
    if (size > (A_u_longlong(1) << 32))
        return PF_Err_OUT_OF_MEMORY;
    // A new block, as a host that moves the data would give.
    std::vector<uint8_t> grown;
    grown.reserve(std::max<size_t>(size_t(size), 1));
    grown.assign(size_t(size), kLeftover);
    // Growing from 4 to 8 bytes copies the 4 and fills the other 4 with kLeftover; shrinking to 2
    // keeps the first 2. The lock count is kept.
    std::copy_n(block->bytes.begin(), std::min(block->bytes.size(), grown.size()), grown.begin());
    block->bytes.swap(grown);
    *static_cast<void**>(block->cell) = block->bytes.data();
    return PF_Err_NONE;
}

}  // namespace zub::testhost
