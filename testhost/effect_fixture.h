// An effect in the stand-in host with a private log folder, for the tables
// that run against a plug-in's EffectMain (a library's natively, an .aex's
// under Wine).
//
//   zub::testing::SetUpEffect e(EffectMain);
//   ASSERT_EQ(e.Setup(), PF_Err_NONE);     // PARAMS_SETUP
//   e.Slider(7) = 2;
//   e.Change(7);                           // USER_CHANGED_PARAM
//   EXPECT_EQ(e.Changed(), std::set<int>{8});
#pragma once

#include "testhost/temp_folder.h"
#include "testhost/testhost.h"

#include <set>

namespace zub::testing {

struct SetUpEffect {
    explicit SetUpEffect(PF_EffectMainPtr effectMain) : main(effectMain) {}

    PF_Err Setup() { return host.Run(main, PF_Cmd_PARAMS_SETUP); }
    PF_Err Change(int index) { return host.ChangeParam(main, index); }
    double& Slider(int index) { return host.Param(index).u.fs_d.value; }
    A_long& Popup(int index) { return host.Param(index).u.pd.value; }
    A_long& Checkbox(int index) { return host.Param(index).u.bd.value; }
    // The indices whose CHANGED_VALUE flag the last command set.
    std::set<int> Changed()
    {
        std::set<int> changed;
        for (int i = 0; i < host.ParamCount(); ++i)
            if (host.Param(i).uu.change_flags & PF_ChangeFlag_CHANGED_VALUE)
                changed.insert(i);
        return changed;
    }

    PF_EffectMainPtr main;
    testhost::PrivateTempFolder temp;
    testhost::Host host;
};

}  // namespace zub::testing
