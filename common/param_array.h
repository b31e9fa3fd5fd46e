// param_array.h: reading and writing values in the parameter array the host
// passes to a command, for both plug-ins.
//
//   const double start = zub::SliderAt(params, 8, 0.0);
//   zub::WriteSlider(params, 8, 4.0);   // the host takes it at the end of the command
//
// A value written gets PF_ChangeFlag_CHANGED_VALUE, without which the host
// ignores it. A null array or entry reads as the fallback and takes no
// write. The index must lie inside the array the host passed.
#pragma once

#include "hostapi/effect.h"

namespace zub {

inline PF_ParamDef* ParamAt(PF_ParamDef* const params[], int index) { return params ? params[index] : nullptr; }

inline double SliderAt(PF_ParamDef* const params[], int index, double fallback)
{
    const PF_ParamDef* p = ParamAt(params, index);
    return p ? p->u.fs_d.value : fallback;
}

inline A_long PopupAt(PF_ParamDef* const params[], int index, A_long fallback)
{
    const PF_ParamDef* p = ParamAt(params, index);
    return p ? p->u.pd.value : fallback;
}

inline A_long CheckboxAt(PF_ParamDef* const params[], int index, A_long fallback)
{
    const PF_ParamDef* p = ParamAt(params, index);
    return p ? p->u.bd.value : fallback;
}

inline void WriteSlider(PF_ParamDef* const params[], int index, double value)
{
    if (PF_ParamDef* p = ParamAt(params, index)) {
        p->u.fs_d.value = value;
        p->uu.change_flags |= PF_ChangeFlag_CHANGED_VALUE;
    }
}

inline void WritePopup(PF_ParamDef* const params[], int index, A_long value)
{
    if (PF_ParamDef* p = ParamAt(params, index)) {
        p->u.pd.value = value;
        p->uu.change_flags |= PF_ChangeFlag_CHANGED_VALUE;
    }
}

inline void WriteCheckbox(PF_ParamDef* const params[], int index, A_long value)
{
    if (PF_ParamDef* p = ParamAt(params, index)) {
        p->u.bd.value = value;
        p->uu.change_flags |= PF_ChangeFlag_CHANGED_VALUE;
    }
}

}  // namespace zub
