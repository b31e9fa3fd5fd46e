// Shared by the stand-in host's callback files: how every callback answers.
#pragma once

#include "testhost/testhost.h"

namespace zub::testhost {

inline constexpr A_Err kBadArgument = 3;

// Every project callback: the live host, its arguments checked, the call
// counted (and failed when a test asked for it), then the answer.
template <class Body>
A_Err Answer(const char* call, bool argumentsOk, Body&& body)
{
    Host* host = Host::Current();
    if (!host || !argumentsOk)
        return kBadArgument;
    if (const A_Err err = host->Enter(call))
        return err;
    return body(*host);
}

}  // namespace zub::testhost
