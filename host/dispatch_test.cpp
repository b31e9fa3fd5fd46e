/*
 * Checks DispatchCommand and EffectMain through a command table whose every slot holds
 * FakeHandler. FakeHandler either returns a set error or throws one of three exception kinds, as
 * the globals say. Dispatch stores the wanted behaviour, resets the call count and dispatches with
 * null host pointers, so only the command number matters. Each case runs inside its own
 * PrivateTempFolder, and its captured log lines are compared with the lines the dispatcher is
 * expected to write.
 */
#include "host/entry.h"

#include "common/diagnostics.h"
#include "testhost/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace zub {
namespace {

using testhost::PrivateTempFolder;
using Lines = std::vector<std::string>;

enum class Behaviour { Return, ThrowBadAlloc, ThrowRuntimeError, ThrowInt };

// Read by FakeHandler. Dispatch sets all three before each call, so no case inherits the previous
// case's behaviour or count.
Behaviour g_behaviour = Behaviour::Return;
PF_Err g_result = PF_Err_NONE;
int g_calls = 0;

PF_Err FakeHandler(PF_InData*, PF_OutData*, PF_ParamDef**, PF_LayerDef*, void*)
{
    ++g_calls;
    switch (g_behaviour) {
    case Behaviour::ThrowBadAlloc:
        throw std::bad_alloc();
    case Behaviour::ThrowRuntimeError:
        throw std::runtime_error("boom");
    case Behaviour::ThrowInt:
        throw 7;
    case Behaviour::Return:
        break;
    }
    return g_result;
}

CommandTable FakeTable()
{
    CommandTable table{};
    // Every command slot reaches FakeHandler, so g_calls shows whether the dispatcher called into
    // the table at all.
    table.fill(&FakeHandler);
    return table;
}

PF_Err Dispatch(PF_Cmd cmd, Behaviour behaviour = Behaviour::Return, PF_Err result = PF_Err_NONE)
{
    g_behaviour = behaviour;
    g_result = result;
    g_calls = 0;
    return DispatchCommand(FakeTable(), cmd, nullptr, nullptr, nullptr, nullptr, nullptr);
}

TEST(Dispatch, EveryCommandNumber)
{
    // Only these command numbers log a line with their name before the call and one ending in
    // "done" after it; every other number logs nothing on success.
    const std::vector<int> stateChanging = {1, 3, 4, 5, 6, 13, 32};
    // From -1 to 40 the loop passes both ends of the table: numbers 0 to 33 reach the handler
    // once, and the rest are answered with success without calling it.
    for (PF_Cmd cmd = -1; cmd <= 40; ++cmd) {
        SCOPED_TRACE(cmd);
        PrivateTempFolder temp;
        EXPECT_EQ(Dispatch(cmd), PF_Err_NONE);
        EXPECT_EQ(CurrentCommand(), cmd) << "recorded even when out of range";
        const bool inRange = cmd >= 0 && cmd <= 33;
        EXPECT_EQ(g_calls, inRange ? 1 : 0);
        Lines expected;
        if (std::find(stateChanging.begin(), stateChanging.end(), cmd) != stateChanging.end()) {
            const std::string name = CommandName(unsigned(cmd));
            expected = {name, name + " done"};
        }
        EXPECT_EQ(temp.LogMessages(), expected);
    }
}

TEST(Dispatch, ExceptionsAndErrorsBecomeHostErrorsWithTheirLines)
{
    struct Case {
        PF_Cmd cmd;
        Behaviour behaviour;
        PF_Err handlerResult;
        PF_Err result;
        Lines lines;
    };
    // Example: PARAMS_SETUP throwing bad_alloc returns 4 and logs its start line, the
    // out-of-memory line and the error line, while EVENT logs only the last two. A returned error
    // such as 517 passes through unchanged, and command 2 is named "other".
    const Case cases[] = {
        {PF_Cmd_PARAMS_SETUP, Behaviour::ThrowBadAlloc, 0, 4,
         {"PARAMS_SETUP", "PARAMS_SETUP: out of memory", "PARAMS_SETUP returned error 4"}},
        {PF_Cmd_EVENT, Behaviour::ThrowBadAlloc, 0, 4, {"EVENT: out of memory", "EVENT returned error 4"}},
        {PF_Cmd_PARAMS_SETUP, Behaviour::ThrowRuntimeError, 0, 512,
         {"PARAMS_SETUP", "PARAMS_SETUP: exception: boom", "PARAMS_SETUP returned error 512"}},
        {PF_Cmd_SMART_RENDER, Behaviour::ThrowInt, 0, 512,
         {"SMART_RENDER: unknown exception", "SMART_RENDER returned error 512"}},
        {PF_Cmd_GLOBAL_SETUP, Behaviour::Return, 517, 517, {"GLOBAL_SETUP", "GLOBAL_SETUP done"}},
        {PF_Cmd_SMART_RENDER, Behaviour::Return, 517, 517, {}},
        {PF_Cmd_PARAMS_SETUP, Behaviour::Return, 7, 7, {"PARAMS_SETUP", "PARAMS_SETUP returned error 7"}},
        {PF_Cmd_ARBITRARY_CALLBACK, Behaviour::Return, 512, 512, {"ARBITRARY_CALLBACK returned error 512"}},
        {2, Behaviour::Return, 9, 9, {"other returned error 9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "command " << c.cmd);
        PrivateTempFolder temp;
        EXPECT_EQ(Dispatch(c.cmd, c.behaviour, c.handlerResult), c.result);
        EXPECT_EQ(temp.LogMessages(), c.lines);
    }
}

TEST(Dispatch, MainTableAnswersUnbuiltCommandsWithSuccess)
{
    PrivateTempFolder temp;
    // Unbuilt commands, including the out-of-range 34 and -5, return success with null pointers
    // and log nothing.
    for (PF_Cmd cmd : {2, 7, 16, 25, 30, 34, -5})
        EXPECT_EQ(EffectMain(cmd, nullptr, nullptr, nullptr, nullptr, nullptr), PF_Err_NONE) << cmd;
    PF_OutData out{};
    EXPECT_EQ(EffectMain(PF_Cmd_SEQUENCE_SETUP, nullptr, &out, nullptr, nullptr, nullptr), PF_Err_NONE);
    EXPECT_EQ(EffectMain(PF_Cmd_SEQUENCE_RESETUP, nullptr, &out, nullptr, nullptr, nullptr), PF_Err_NONE);
    EXPECT_EQ(temp.LogMessages(),
              Lines({"SEQUENCE_SETUP", "SEQUENCE_SETUP done", "SEQUENCE_RESETUP", "SEQUENCE_RESETUP done"}));
}

}  // namespace
}  // namespace zub
