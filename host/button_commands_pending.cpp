// The button commands until their own files arrive: each does nothing, so a
// click changes nothing and the host sees success. A command's file replaces
// its definition here.
#include "host/button_commands.h"

namespace zub {

void EditRigCommand(PF_InData*, PF_OutData*, PF_ParamDef*[]) {}

}  // namespace zub
