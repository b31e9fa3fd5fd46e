// The stand-in host's parameters: add_param, register_ui, checkouts and the
// "PF Param Utils Suite".
#include "testhost/testhost.h"

#include "hostapi/pf_suites.h"

#include <cstring>

namespace zub::testhost {

namespace {

// Gives the current host only when effect_ref is that host's own address, and null otherwise.
Host* HostOf(PF_ProgPtr effect_ref)
{
    Host* host = Host::Current();
    return host && reinterpret_cast<PF_ProgPtr>(host) == effect_ref ? host : nullptr;
}

// The names string of a checkbox, button or popup; any other type, or a null pointer, gives an
// empty string.
std::string TextOf(const PF_ParamDef& def)
{
    const char* text = nullptr;
    switch (def.param_type) {
    case PF_Param_CHECKBOX:
        text = def.u.bd.nameptr;
        break;
    case PF_Param_BUTTON:
        text = def.u.button_d.namesptr;
        break;
    case PF_Param_POPUP:
        text = def.u.pd.namesptr;
        break;
    default:
        break;
    }
    return text ? text : "";
}

}  // namespace

void Host::OfferParamSuites()
{
    in_data.inter.add_param = &AddParamCallback;
    in_data.inter.register_ui = &RegisterUiCallback;
    in_data.inter.checkout_param = &CheckoutParamCallback;
    in_data.inter.checkin_param = &CheckinParamCallback;

    // Slot 0 is a zeroed layer parameter with id 0, the effect's input, so the effect's own
    // parameters start at index 1.
    PF_ParamDef input;
    std::memset(&input, 0, sizeof input);
    input.param_type = PF_Param_LAYER;
    params_.push_back(input);
    // paramPointers_ and paramIds_ run parallel to params_, one entry per slot.
    paramPointers_.push_back(&params_.back());
    paramIds_.push_back(0);

    PF_ParamUtilsSuite3 utils{};
    utils.PF_UpdateParamUI = &UpdateParamUiCallback;
    AddSuite(kPFParamUtilsSuite, kPFParamUtilsSuiteVersion3, utils);
}

// Makes a later add_param with this name fail with error; a negative type matches any type.
void Host::RefuseParam(const std::string& name, PF_ParamType type, PF_Err error)
{
    std::lock_guard lock(mutex_);
    refusals_.push_back({name, type, error});
}

std::vector<A_long> Host::ParamIds() const
{
    std::lock_guard lock(mutex_);
    return paramIds_;
}

PF_Err Host::AddParamCallback(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDef* def)
{
    Host* host = HostOf(effect_ref);
    if (!host || !def)
        return PF_Err_BAD_CALLBACK_PARAM;
    // An error from Enter is not returned at once but becomes the result, so the attempt is still
    // logged in added.
    PF_Err result = host->Enter("add_param");
    std::lock_guard lock(host->mutex_);
    // The first matching refusal wins, because later ones are tested only while the result is
    // still none.
    for (const Refusal& r : host->refusals_)
        if (result == PF_Err_NONE && r.name == def->name && (r.type < 0 || r.type == def->param_type))
            result = r.error;
    // Index -1 appends; any other index must equal the current count, for example 3 when slots
    // 0..2 exist.
    if (result == PF_Err_NONE && index != -1 && index != host->ParamCount())
        result = PF_Err_INVALID_INDEX;
    // Every attempt is logged with its names text and outcome, refused ones included.
    host->added.push_back({*def, TextOf(*def), result});
    if (result != PF_Err_NONE)
        return result;

    PF_ParamDef stored = *def;
    // The stored copy does not keep the change flags the effect passed.
    stored.uu.change_flags = PF_ChangeFlag_NONE;
    // An arbitrary-data default is copied into a new handle that becomes the stored value, so the
    // stored value does not share the effect's default handle.
    if (stored.param_type == PF_Param_ARBITRARY_DATA && stored.u.arb_d.dephault)
        stored.u.arb_d.value = host->NewHandle(host->HandleBytes(stored.u.arb_d.dephault));
    host->params_.push_back(stored);
    host->paramPointers_.push_back(&host->params_.back());
    host->paramIds_.push_back(def->uu.id);
    return PF_Err_NONE;
}

PF_Err Host::RegisterUiCallback(PF_ProgPtr effect_ref, PF_CustomUIInfo* info)
{
    Host* host = HostOf(effect_ref);
    if (!host || !info)
        return PF_Err_BAD_CALLBACK_PARAM;
    if (const PF_Err err = host->Enter("register_ui"))
        return err;
    // Counts the calls and keeps only the most recent info.
    ++host->registerUiCalls;
    host->registeredUi = *info;
    return PF_Err_NONE;
}

PF_Err Host::CheckoutParamCallback(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long what_time, A_long time_step,
                                   A_u_long time_scale, PF_ParamDef* param)
{
    Host* host = HostOf(effect_ref);
    if (!host || !param)
        return PF_Err_BAD_CALLBACK_PARAM;
    if (const PF_Err err = host->Enter("checkout_param"))
        return err;
    std::lock_guard lock(host->mutex_);
    // Index 0, the input layer, is valid, and the effect receives a copy of the slot.
    if (index < 0 || index >= host->ParamCount())
        return PF_Err_INVALID_INDEX;
    *param = *host->paramPointers_[size_t(index)];
    const auto overTime = host->slidersOverTime_.find(index);
    if (overTime != host->slidersOverTime_.end() && param->param_type == PF_Param_FLOAT_SLIDER)
        param->u.fs_d.value = overTime->second(time_scale ? double(what_time) / double(time_scale) : 0.0);
    ++host->checkouts_;
    // Each checkout is counted and logged with its time arguments, which Checkouts returns until
    // ClearCheckouts empties the log.
    host->checkoutLog_.push_back({index, what_time, time_step, time_scale});
    return PF_Err_NONE;
}

void Host::SliderOverTime(int index, std::function<double(double seconds)> value)
{
    std::lock_guard lock(mutex_);
    // A later call for the same index replaces the function.
    slidersOverTime_[index] = std::move(value);
}

std::vector<ParamCheckout> Host::Checkouts() const
{
    std::lock_guard lock(mutex_);
    return checkoutLog_;
}

void Host::ClearCheckouts()
{
    std::lock_guard lock(mutex_);
    checkoutLog_.clear();
}

PF_Err Host::CheckinParamCallback(PF_ProgPtr effect_ref, PF_ParamDef* param)
{
    Host* host = HostOf(effect_ref);
    if (!host || !param)
        return PF_Err_BAD_CALLBACK_PARAM;
    host->Enter("checkin_param");
    std::lock_guard lock(host->mutex_);
    // The checkin is only counted, and the param's contents are not read.
    ++host->checkins_;
    return PF_Err_NONE;
}

PF_Err Host::UpdateParamUiCallback(PF_ProgPtr effect_ref, PF_ParamIndex index, const PF_ParamDef* def)
{
    Host* host = HostOf(effect_ref);
    if (!host || !def)
        return PF_Err_BAD_CALLBACK_PARAM;
    if (const PF_Err err = host->Enter("PF_UpdateParamUI"))
        return err;
    std::lock_guard lock(host->mutex_);
    if (index < 0 || index >= host->ParamCount())
        return PF_Err_INVALID_INDEX;
    // Records the index and a copy of def, and the stored parameter itself is left unchanged.
    host->uiUpdates.push_back({index, *def});
    return PF_Err_NONE;
}

}  // namespace zub::testhost
