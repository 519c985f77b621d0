#include "CaseTable.h"
#include "EventSource.h"
#include "ScriptFixture.h"

#include "console/DebugConsole.h"
#include "input/InputHandler.h"
#include "script/ScriptOutput.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstring>
#include <string>
#include <vector>

// The event handlers from a real Lua state: the program's interpreter fed
// by a stand-in for the running program; and the events the real input
// handler gathers for them from key events.

namespace
{
// What the interpreter tells the output panel of failures.
class FailureRows : public OutputListener
{
public:
    std::vector<std::string> rows; // "context: message's first line"

    void written(const char*, std::size_t) override {}
    void failed(const char* context, const char* message) override
    {
        const std::string text = message ? message : "(none)";
        rows.push_back(std::string(context) + ": " + text.substr(0, text.find('\n')));
    }
    void refused(const char*, const char*, std::size_t) override {}
    void fileRuns(const char*) override {}
    void showRequested(bool) override {}
    void clearRequested() override {}
};

// Every handler writes what it heard into log, a line a call; onFrame too.
const char* const kLoggingHandlers =
    "log = {} function heard(name, ...) log[#log + 1] = name .. '(' .."
    " table.concat({...}, ',') .. ')#' .. select('#', ...) end"
    " function onKeyPressed(...) heard('kp', ...) end"
    " function onKeyReleased(...) heard('kr', ...) end"
    " function onMousePressed(...) heard('mp', ...) end"
    " function onMouseReleased(...) heard('mr', ...) end"
    " function onWheel(...) heard('w', ...) end"
    " function onFrame() heard('frame') end";

class EventHandlers : public ScriptTest
{
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        scripts->setProgramState(&source);
        scripts->setOutputListener(&failures);
    }
    void TearDown() override
    {
        scripts->execute("setmetatable(_G, nil) onKeyPressed, onKeyReleased, onMousePressed,"
                         " onMouseReleased, onWheel, onFrame = nil log, heard, kept = nil");
        scripts->setOutputListener(nullptr);
        scripts->setProgramState(nullptr);
        ScriptTest::TearDown();
    }

    // The logging handlers and then the chunk, and a frame that brings the
    // events (EventSource.h).
    void frameAfter(const std::string& chunk, const std::string& events)
    {
        scripts->execute(kLoggingHandlers);
        scripts->execute(chunk);
        source.add(events);
        scripts->frame(0.1f);
    }
    std::string log()
    {
        scripts->execute("got = table.concat(log or {}, ' ')");
        return global("got");
    }
    std::string lastError()
    {
        scripts->execute("got = table.concat({tostring(select(1, lastError())),"
                         " tostring(select(2, lastError()))}, ' @ ')");
        return global("got");
    }

    EventSource source;
    FailureRows failures;
};
} // namespace

// Each event calls its handler once, with keyDown's names, mouseDown's
// numbers and window pixels, in the order the events came, and all before
// the frame's onFrame; a frame with no events calls none again.
TEST_F(EventHandlers, EachEventCallsItsHandlerOnceInOrderBeforeOnFrame)
{
    const int before = top();
    scripts->execute(kLoggingHandlers);
    source.add("kp:space mp:1,12,34 w:1.5 mr:1,15,40 kr:space kp:f1 w:-2 mp:3,0,599");
    EXPECT_TRUE(scripts->frame(0.1f));
    EXPECT_EQ(log(), "kp(space)#1 mp(1,12,34)#3 w(1.5)#1 mr(1,15,40)#3 kr(space)#1 kp(f1)#1"
                     " w(-2)#1 mp(3,0,599)#3 frame()#0");
    scripts->frame(0.1f);
    EXPECT_EQ(log(), "kp(space)#1 mp(1,12,34)#3 w(1.5)#1 mr(1,15,40)#3 kr(space)#1 kp(f1)#1"
                     " w(-2)#1 mp(3,0,599)#3 frame()#0 frame()#0")
        << "a frame without events heard the last frame's again";
    EXPECT_EQ(top(), before);
}

// Whether the frame ran a script decides whether the next may be a quiet
// one: a handler that ran counts as onFrame does; an event nobody hears
// does not, nor is it kept for a handler defined later.
TEST_F(EventHandlers, AFrameRanAScriptWhenAHandlerWasCalled)
{
    source.add("kp:a");
    EXPECT_FALSE(scripts->frame(0.1f)) << "no handler was defined";
    scripts->execute("function onKeyReleased(key) kept = key end");
    source.add("kp:b");
    EXPECT_FALSE(scripts->frame(0.1f)) << "only a release has a handler";
    source.add("kr:b");
    EXPECT_TRUE(scripts->frame(0.1f));
    EXPECT_EQ(global("kept"), "b");
    scripts->execute("onKeyReleased = 5");
    source.add("kr:c");
    EXPECT_FALSE(scripts->frame(0.1f)) << "a value that is not a function was called";
    EXPECT_EQ(global("onKeyReleased"), "5") << "it is ignored and kept, as onFrame's";
}

TEST_F(EventHandlers, ResetClearsEveryHandlerAndKeepsOtherGlobals)
{
    scripts->execute(std::string(kLoggingHandlers) + " kept = 'yes' reset()");
    for (const char* name :
         {"onKeyPressed", "onKeyReleased", "onMousePressed", "onMouseReleased", "onWheel"})
        EXPECT_EQ(global(name), "nil") << name;
    EXPECT_EQ(global("kept"), "yes");
    source.add("kp:a mp:1,2,3 w:1");
    EXPECT_FALSE(scripts->frame(0.1f));
}

namespace
{
struct RaisingCase
{
    const char* name;    // the handler
    const char* raising; // its body
    const char* events;  // two events it hears: the second finds it gone
    const char* message; // what lastError() and the panel's row begin with
};

using RaisingHandlers = CaseTable<EventHandlers, RaisingCase>;
} // namespace

// A handler that raises is removed at once (the same frame's next event
// finds none), the other handlers and onFrame still run, and its error is
// recorded as onFrame's is: for lastError() under the handler's name, and
// as a failure row of the panel.
TEST_P(RaisingHandlers, IsRemovedAndItsErrorRecordedUnderItsName)
{
    const RaisingCase& c = GetParam();
    const int before = top();
    frameAfter(std::string("function ") + c.name + "(...) heard('" + c.name +
                   "', ...) kept = 'done before' " + c.raising + " end",
               std::string(c.events) + " kp:z");
    EXPECT_EQ(global(c.name), "nil");
    EXPECT_EQ(global("kept"), "done before");
    const std::string heard = log();
    EXPECT_EQ(heard.find(c.name), heard.rfind(c.name)) << "called after its error: " << heard;
    EXPECT_NE(heard.find("frame()"), std::string::npos) << "onFrame did not run: " << heard;
    if (std::string(c.name) != "onKeyPressed")
    {
        EXPECT_NE(heard.find("kp(z)"), std::string::npos) << "another handler stopped: " << heard;
    }
    const std::string error = lastError();
    EXPECT_EQ(error.rfind(std::string(" @ ") + c.name), error.size() - 3 - std::strlen(c.name))
        << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_NE(error.find("stack traceback:"), std::string::npos) << error;
    ASSERT_EQ(failures.rows.size(), 1u);
    EXPECT_EQ(failures.rows[0].rfind(std::string(c.name) + ": ", 0), 0u) << failures.rows[0];
    EXPECT_NE(failures.rows[0].find(c.message), std::string::npos) << failures.rows[0];
    EXPECT_EQ(top(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, RaisingHandlers,
    ::testing::Values(RaisingCase{"onKeyPressed", "error('boom')", "kp:a kp:b", "boom"},
                      RaisingCase{"onKeyReleased", "local t = nil t.x = 1", "kr:a kr:b",
                                  "attempt to index"},
                      RaisingCase{"onMousePressed", "error({})", "mp:1,2,3 mp:2,2,3",
                                  "(error object is a table value)"},
                      RaisingCase{"onMouseReleased", "coroutine.yield()", "mr:1,2,3 mr:1,2,3",
                                  "attempt to yield"},
                      RaisingCase{"onWheel", "local function f() return f() + 1 end f()",
                                  "w:1 w:-1", "stack overflow"}),
    caseName);

namespace
{
struct HostileCase
{
    const char* name;
    const char* chunk;    // after the logging handlers
    const char* events;   // one frame's
    const char* expected; // the log after that frame
    const char* check;    // Lua whose value, as text, must be "true"
};

using HostileHandlers = CaseTable<EventHandlers, HostileCase>;
} // namespace

// Handlers that change the handlers, end the scene or misbehave in ways
// that reach past their own call: the frame goes on, and the stack is as
// it was.
TEST_P(HostileHandlers, TheFrameGoesOn)
{
    const HostileCase& c = GetParam();
    const int before = top();
    frameAfter(c.chunk, c.events);
    EXPECT_EQ(log(), c.expected);
    EXPECT_EQ(top(), before);
    scripts->execute(std::string("setmetatable(_G, nil) got = tostring(") + c.check + ")");
    EXPECT_EQ(global("got"), "true") << c.check << "\nlastError: " << lastError();
}

INSTANTIATE_TEST_SUITE_P(
    Handlers, HostileHandlers,
    ::testing::Values(
        HostileCase{"replaces another for the next event",
                    "function onKeyPressed(k) onKeyReleased = function(k) heard('new', k) end end",
                    "kp:a kr:a", "new(a)#1 frame()#0", "onKeyPressed ~= nil"},
        HostileCase{"removes itself", "function onWheel(n) heard('w', n) onWheel = nil end",
                    "w:1 w:2", "w(1)#1 frame()#0", "onWheel == nil"},
        HostileCase{"calls reset", "function onKeyPressed(k) heard('kp', k) reset() end",
                    "kp:a kp:b mp:1,2,3 w:1", "kp(a)#1",
                    "onFrame == nil and onKeyPressed == nil and onMousePressed == nil"},
        HostileCase{"defines onFrame",
                    "function onKeyPressed(k) onFrame = function()"
                    " heard('new frame') end end",
                    "kp:a", "new frame()#0", "onKeyPressed ~= nil"},
        // A finalizer's error is not the handler's: it stays, and the error
        // is recorded under its name.
        HostileCase{"runs a finalizer that raises",
                    "function onKeyPressed(k) heard('kp', k) setmetatable({}, {__gc = function()"
                    " error('in a finalizer') end}) collectgarbage() end",
                    "kp:a", "kp(a)#1 frame()#0",
                    "onKeyPressed ~= nil and select(2, lastError()) == 'onKeyPressed'"
                    " and lastError():find('in a finalizer') ~= nil"},
        // The lookup of the handler's name raises: recorded under that name.
        HostileCase{"finds a global table that raises on its name",
                    "setmetatable(_G, {__index = function(t, k) if k == 'onWheel' then"
                    " error('no wheel here') end end}) onWheel = nil",
                    "w:1 kp:a", "kp(a)#1 frame()#0",
                    "select(2, lastError()) == 'onWheel' and lastError():find('no wheel here')"
                    " ~= nil"},
        HostileCase{"raises an error whose tostring raises",
                    "function onMousePressed() error(setmetatable({}, {__tostring = function()"
                    " error('again') end})) end",
                    "mp:1,2,3 mp:1,2,3 kp:a", "kp(a)#1 frame()#0",
                    "onMousePressed == nil and select(2, lastError()) == 'onMousePressed'"},
        HostileCase{"calls onFrame's error", "function onFrame() error('frame') end", "kp:a",
                    "kp(a)#1",
                    "onFrame == nil and onKeyPressed ~= nil and"
                    " select(2, lastError()) == 'onFrame'"}),
    caseName);

// ---- The events the input handler gathers ------------------------------------

namespace
{
struct KeyStep
{
    char what;         // 'p' pressed, 'r' released
    OIS::KeyCode code; // with its text, for the console
    unsigned text;
};

struct GatheredCase
{
    const char* name;
    std::vector<KeyStep> steps;
    const char* heard; // the sketch's events, "+name" pressed and "-name" released
};

class GatheredEvents : public ::testing::Test
{
protected:
    std::string take()
    {
        std::vector<SketchEvent> events;
        input.takeSketchEvents(events);
        std::string heard;
        for (const SketchEvent& e : events)
            heard += std::string(heard.empty() ? "" : " ") +
                     (e.kind == SketchEvent::KeyPressed ? "+" : "-") + e.key;
        return heard;
    }

    DebugConsole console{*Engine::scripts()};
    InputHandler input{Engine::window, &console};
};
using GatheredKeys = CaseTable<GatheredEvents, GatheredCase>;

constexpr KeyStep press(OIS::KeyCode code, unsigned text = 0)
{
    return {'p', code, text};
}
constexpr KeyStep release(OIS::KeyCode code)
{
    return {'r', code, 0};
}
constexpr KeyStep kGrave = press(OIS::KC_GRAVE, '`');
constexpr KeyStep kGraveUp = release(OIS::KC_GRAVE);
} // namespace

// A press counts once until its release, however often it comes again; a
// release is heard exactly when its press was; the console's keys, and every key while it
// is shown, are not the sketch's.
TEST_P(GatheredKeys, AreTheSketchsOnlyWhileTheConsoleIsHidden)
{
    for (const KeyStep& step : GetParam().steps)
        if (step.what == 'p')
            input.keyPressed(OIS::KeyEvent(nullptr, step.code, step.text));
        else
            input.keyReleased(OIS::KeyEvent(nullptr, step.code, 0));
    EXPECT_EQ(take(), GetParam().heard);
    EXPECT_EQ(take(), "") << "taken twice";
}

INSTANTIATE_TEST_SUITE_P(
    Keys, GatheredKeys,
    ::testing::Values(
        GatheredCase{
            "a press and its release", {press(OIS::KC_W, 'w'), release(OIS::KC_W)}, "+w -w"},
        GatheredCase{"a key pressed again while it is down",
                     {press(OIS::KC_P, 'p'), press(OIS::KC_P, 'p'), press(OIS::KC_P, 'p'),
                      release(OIS::KC_P), press(OIS::KC_P, 'p'), release(OIS::KC_P)},
                     "+p -p +p -p"},
        GatheredCase{"keys while the console is shown",
                     {kGrave, kGraveUp, press(OIS::KC_A, 'a'), release(OIS::KC_A),
                      press(OIS::KC_RETURN, '\r'), release(OIS::KC_RETURN), kGrave, kGraveUp},
                     ""},
        GatheredCase{
            "a key held as the console opens",
            {press(OIS::KC_LEFT), kGrave, kGraveUp, release(OIS::KC_LEFT), kGrave, kGraveUp},
            "+left -left"},
        GatheredCase{"a key pressed in the console and let go after it closed",
                     {kGrave, press(OIS::KC_D, 'd'), kGrave, kGraveUp, release(OIS::KC_D),
                      press(OIS::KC_D, 'd'), release(OIS::KC_D)},
                     "+d -d"},
        GatheredCase{"keys without a name",
                     {press(OIS::KC_MUTE), release(OIS::KC_MUTE), press(OIS::KC_UNASSIGNED),
                      release(OIS::KC_UNASSIGNED)},
                     ""},
        GatheredCase{"two keys overlapping",
                     {press(OIS::KC_LSHIFT), press(OIS::KC_A, 'A'), press(OIS::KC_A, 'A'),
                      release(OIS::KC_LSHIFT), release(OIS::KC_A)},
                     "+lshift +a -lshift -a"}),
    caseName);

// However many keys one frame brings, what waits is bounded, and every
// press heard still gets its release.
TEST_F(GatheredEvents, AFloodOfKeysIsBoundedAndEveryPressHeardIsReleased)
{
    for (int i = 0; i < 20000; ++i)
    {
        input.keyPressed(OIS::KeyEvent(nullptr, i % 2 ? OIS::KC_A : OIS::KC_B, 'a'));
        if (i % 3 == 0)
            input.keyReleased(OIS::KeyEvent(nullptr, i % 2 ? OIS::KC_A : OIS::KC_B, 0));
    }
    input.keyReleased(OIS::KeyEvent(nullptr, OIS::KC_A, 0));
    input.keyReleased(OIS::KeyEvent(nullptr, OIS::KC_B, 0));
    std::vector<SketchEvent> events;
    input.takeSketchEvents(events);
    EXPECT_LE(events.size(), SketchQueue::kMaxEvents + 2);
    EXPECT_GE(events.size(), SketchQueue::kMaxEvents) << "it took fewer than it may";
    int down[2] = {0, 0};
    for (const SketchEvent& e : events)
    {
        int& d = down[std::string(e.key) == "a"];
        d += e.kind == SketchEvent::KeyPressed ? 1 : -1;
        ASSERT_TRUE(d == 0 || d == 1) << "a press without its release, or the other way round";
    }
    EXPECT_EQ(down[0], 0);
    EXPECT_EQ(down[1], 0);
}
