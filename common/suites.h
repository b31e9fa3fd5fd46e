// suites.h: acquiring a host suite for one operation and releasing it on
// every path.
//
//   zub::ScopedSuite<AEGP_UtilitySuite13> utility(in_data, kAEGPUtilitySuite, kAEGPUtilitySuiteVersion13);
//   if (utility && utility->AEGP_RegisterWithAEGP) ...
//
// A suite that the host does not offer (no basic suite, an error, a null
// pointer) leaves the guard empty; entries of an acquired suite may still be
// null and are checked before each call. The guard releases exactly what it
// acquired, by the same name and version, when it goes out of scope.
// zub::SuiteHolder is the same thing owned through a unique pointer, for a
// suite that must outlive a block or be chosen at run time. The suites that
// several files use have short names (zub::LayerSuite and so on), each for
// the one version the plug-ins ask for.
#pragma once

#include "hostapi/aegp_suites.h"
#include "hostapi/effect.h"
#include "hostapi/pf_suites.h"

#include <cstdint>
#include <memory>

namespace zub {

// The suite pointer, or null when the suite could not be acquired.
inline const void* AcquireHostSuite(const SPBasicSuite* basic, const char* name, int32_t version) noexcept
{
    if (!basic || !basic->AcquireSuite || !name)
        return nullptr;
    const void* suite = nullptr;
    if (basic->AcquireSuite(name, version, &suite) != 0)
        return nullptr;
    return suite;
}

inline void ReleaseHostSuite(const SPBasicSuite* basic, const char* name, int32_t version) noexcept
{
    if (basic && basic->ReleaseSuite)
        basic->ReleaseSuite(name, version);
}

inline const SPBasicSuite* BasicSuiteOf(const PF_InData* in_data) noexcept
{
    return in_data ? in_data->pica_basicP : nullptr;
}

// One acquired suite; releases it when destroyed (when it was acquired).
struct SuiteHolder {
    const SPBasicSuite* basic = nullptr;
    const char* name = nullptr;  // a string that outlives the holder
    int32_t version = 0;
    const void* suite = nullptr;  // null when acquisition failed

    SuiteHolder() = default;
    SuiteHolder(const SuiteHolder&) = delete;
    SuiteHolder& operator=(const SuiteHolder&) = delete;
    ~SuiteHolder()
    {
        if (suite)
            ReleaseHostSuite(basic, name, version);
    }
};

// Never null; its suite is null when the host did not give it.
inline std::unique_ptr<SuiteHolder> HoldSuite(const SPBasicSuite* basic, const char* name, int32_t version)
{
    auto holder = std::make_unique<SuiteHolder>();
    holder->basic = basic;
    holder->name = name;
    holder->version = version;
    holder->suite = AcquireHostSuite(basic, name, version);
    return holder;
}

// The local scope guard over one suite of type T.
template <class T>
class ScopedSuite {
public:
    ScopedSuite(const SPBasicSuite* basic, const char* name, int32_t version)
        : basic_(basic), name_(name), version_(version),
          suite_(static_cast<const T*>(AcquireHostSuite(basic, name, version)))
    {
    }
    ScopedSuite(const PF_InData* in_data, const char* name, int32_t version)
        : ScopedSuite(BasicSuiteOf(in_data), name, version)
    {
    }
    ScopedSuite(const ScopedSuite&) = delete;
    ScopedSuite& operator=(const ScopedSuite&) = delete;
    ~ScopedSuite()
    {
        if (suite_)
            ReleaseHostSuite(basic_, name_, version_);
    }

    explicit operator bool() const { return suite_ != nullptr; }
    const T* get() const { return suite_; }
    const T* operator->() const { return suite_; }

private:
    const SPBasicSuite* basic_;
    const char* name_;
    int32_t version_;
    const T* suite_;
};

using CompSuite = ScopedSuite<AEGP_CompSuite25>;
using EffectSuite = ScopedSuite<AEGP_EffectSuite4>;
using ItemSuite = ScopedSuite<AEGP_ItemSuite14>;
using LayerSuite = ScopedSuite<AEGP_LayerSuite15>;
using MemorySuite = ScopedSuite<AEGP_MemorySuite1>;
using PFInterfaceSuite = ScopedSuite<AEGP_PFInterfaceSuite1>;
using StreamSuite = ScopedSuite<AEGP_StreamSuite11>;
using UtilitySuite = ScopedSuite<AEGP_UtilitySuite13>;
using HandleSuite = ScopedSuite<PF_HandleSuite2>;
using ParamUtilsSuite = ScopedSuite<PF_ParamUtilsSuite3>;

}  // namespace zub
