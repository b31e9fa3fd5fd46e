// exports.h: the two functions each plug-in file exports by name. The host
// calls PluginDataEntryFunction2 once to register the file's effect and
// EffectMain for every command; each plug-in defines both.
#pragma once

#include "hostapi/effect.h"

extern "C" {

PF_Err PluginDataEntryFunction2(PF_PluginDataPtr inPtr, PF_PluginDataCB2 inCallback,
                                const SPBasicSuite* inBasicSuite, const A_char* inHostName,
                                const A_char* inHostVersion);

PF_Err EffectMain(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                  PF_LayerDef* output, void* extra);

}  // extern "C"
