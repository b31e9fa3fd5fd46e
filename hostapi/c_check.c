/* Compiled as C so that the declarations stay plain C. */
#include "hostapi/aegp_suites.h"
#include "hostapi/drawbot_suites.h"
#include "hostapi/effect.h"
#include "hostapi/gpu_drivers.h"
#include "hostapi/pf_suites.h"

typedef char zub_param_name_fits[sizeof(((PF_ParamDef*)0)->name) == 32 ? 1 : -1];
typedef char zub_return_msg_fits[sizeof(((PF_OutData*)0)->return_msg) == 256 ? 1 : -1];
