#include "BenchSupport.h"
#include "Benchmarks.h"
#include "Summary.h"

#include "scene/ObjectManager.h"
#include "script/ScriptManager.h"
#include "support/TestEngine.h"

#include <Ogre.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
const Metric kPerOp{};

// The order setPosition visits the nodes in, the same in Lua and C++.
// Scattered visits node (i * 7919) mod N for call i: the stride is prime,
// so every node is visited equally often and neighbours rarely follow.
struct Pattern
{
    const char* label;
    const char* luaIndex; // the node's 1-based index for call i, in Lua
    int (*index)(int i, int n);
};

const Pattern kPatterns[] = {
    {"in-order", "(i - 1) % N + 1", [](int i, int n) { return (i - 1) % n + 1; }},
    {"scattered", "i * 7919 % N + 1", [](int i, int n) { return int(i * 7919LL % n) + 1; }},
};

// Every node at least once per iteration, and never fewer calls than this.
int movesPerIteration(int n)
{
    return std::max(n, 10000);
}

std::string createName(const char* path, int n)
{
    return std::string("createObject/") + path + "/" + std::to_string(n);
}

std::string moveName(const Pattern& p, const char* path, int n)
{
    return std::string("setPosition/") + p.label + "/" + path + "/" + std::to_string(n);
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
    {
        text.replace(at, from.size(), to);
        at += to.size();
    }
    return text;
}

// Objects made in one iteration are removed before the next, untimed, so
// every iteration creates into a scene of the size it claims.
void clearBetweenIterations(benchmark::State& state, int expected)
{
    state.PauseTiming();
    const int made = Engine::entityCount();
    clearAllObjects();
    state.ResumeTiming();
    if (made != expected)
        state.SkipWithError(
            ("made " + std::to_string(made) + " of " + std::to_string(expected) + " objects")
                .c_str());
}

// The Lua table `names` holds the strings the C++ side uses, for one run;
// it goes afterwards so that no other measurement runs beside a big table.
class LuaNames
{
public:
    explicit LuaNames(int n)
    {
        runSetupLua("names = {} for i = 1, " + std::to_string(n) + " do names[i] = 'o' .. i end");
    }
    ~LuaNames() { runSetupLua("names = nil collectgarbage('collect')"); }
    LuaNames(const LuaNames&) = delete;
    LuaNames& operator=(const LuaNames&) = delete;
};

// `function` is createObject, or the do-nothing binding for Lua's own share.
void createFromLua(benchmark::State& state, int n, const char* function, bool makesObjects)
{
    sharedObjects();
    clearAllObjects();
    const std::string chunk =
        "for i = 1, " + std::to_string(n) + " do " + function + "('cube.mesh', 'o' .. i) end";
    ScriptManager* scripts = ScriptManager::instance();
    for (auto _ : state)
    {
        scripts->execute(chunk);
        clearBetweenIterations(state, makesObjects ? n : 0);
    }
    state.counters[counter::kOps] = n;
}

// As from Lua, with the names made before the loop: what building the
// names costs Lua, taken out.
void createFromLuaNames(benchmark::State& state, int n)
{
    sharedObjects();
    clearAllObjects();
    const LuaNames names(n);
    const std::string chunk =
        "for i = 1, " + std::to_string(n) + " do createObject('cube.mesh', names[i]) end";
    ScriptManager* scripts = ScriptManager::instance();
    for (auto _ : state)
    {
        scripts->execute(chunk);
        clearBetweenIterations(state, n);
    }
    state.counters[counter::kOps] = n;
}

// The program's C++ layer alone, without Lua.
void createFromManager(benchmark::State& state, int n)
{
    ObjectManager& objects = sharedObjects();
    clearAllObjects();
    for (auto _ : state)
    {
        for (int i = 1; i <= n; ++i)
            objects.createObject("cube.mesh", objectName(i));
        clearBetweenIterations(state, n);
    }
    state.counters[counter::kOps] = n;
}

void createFromEngine(benchmark::State& state, int n)
{
    clearAllObjects();
    Ogre::SceneManager* scene = Engine::scene;
    for (auto _ : state)
    {
        Ogre::SceneNode* root = scene->getRootSceneNode();
        for (int i = 1; i <= n; ++i)
        {
            Ogre::Entity* entity = scene->createEntity("cube.mesh");
            root->createChildSceneNode(objectName(i), Ogre::Vector3::ZERO,
                                       Ogre::Quaternion::IDENTITY)
                ->attachObject(entity);
        }
        clearBetweenIterations(state, n);
    }
    state.counters[counter::kOps] = n;
}

// Whether the last call of an iteration left its node where it must be.
bool lastMoveLanded(const Pattern& p, int n, bool moves)
{
    const int calls = movesPerIteration(n);
    const Ogre::Vector3 expected =
        moves ? Ogre::Vector3(Ogre::Real(calls), 0, 0) : Ogre::Vector3::ZERO;
    return Engine::scene->getSceneNode(objectName(p.index(calls, n)))->getPosition() == expected;
}

void resetPositions(int n)
{
    for (int i = 1; i <= n; ++i)
        Engine::scene->getSceneNode(objectName(i))->setPosition(Ogre::Vector3::ZERO);
}

void moveFromLua(benchmark::State& state, const Pattern& p, int n, const char* function, bool moves)
{
    sharedObjects();
    ensureEngineObjects(n);
    resetPositions(n);
    const LuaNames names(n);
    ScriptManager* scripts = ScriptManager::instance();
    const std::string chunk = "for i = 1, " + std::to_string(movesPerIteration(n)) + " do " +
                              function + "(names[" +
                              replaceAll(p.luaIndex, "N", std::to_string(n)) + "], i, 0, 0) end";
    for (auto _ : state)
        scripts->execute(chunk);
    if (!lastMoveLanded(p, n, moves))
        state.SkipWithError("the calls from Lua did not do what they claim");
    state.counters[counter::kOps] = movesPerIteration(n);
}

void moveFromEngine(benchmark::State& state, const Pattern& p, int n)
{
    ensureEngineObjects(n);
    resetPositions(n);
    std::vector<std::string> names;
    for (int i = 1; i <= n; ++i)
        names.push_back(objectName(i));
    Ogre::SceneManager* scene = Engine::scene;
    const int calls = movesPerIteration(n);
    for (auto _ : state)
        for (int i = 1; i <= calls; ++i)
            scene->getSceneNode(names[std::size_t(p.index(i, n) - 1)])
                ->setPosition(Ogre::Vector3(Ogre::Real(i), 0, 0));
    if (!lastMoveLanded(p, n, true))
        state.SkipWithError("the engine did not move the node");
    state.counters[counter::kOps] = calls;
}

using NameOf = std::function<std::string(const char* path, int n)>;

// The program's time with Lua's own loop-and-call cost taken out, over the
// engine's: what the binding and the program add to the engine's work.
std::optional<double> bindingRatio(const Summary& s, const NameOf& name, int n)
{
    const auto p = s.stats(name("lua", n), kPerOp), f = s.stats(name("lua-floor", n), kPerOp),
               e = s.stats(name("engine", n), kPerOp);
    if (!p || !f || !e)
        return std::nullopt;
    return (p->median - f->median) / e->median;
}

// Worst program/baseline ratio over the scene sizes, against a limit.
std::optional<Verdict> worstRatio(const Summary& s, const NameOf& name, double limit)
{
    double worst = 0, worstBinding = 0;
    int worstN = 0;
    for (int n : benchOptions().objectCounts)
    {
        const auto r = s.ratio(name("lua", n), name("engine", n), kPerOp);
        const auto b = bindingRatio(s, name, n);
        if (!r || !b)
            return std::nullopt;
        if (*r > worst)
            worst = *r, worstN = n;
        worstBinding = std::max(worstBinding, *b);
    }
    return Verdict{"worst " + formatRatio(worst) + " at N=" + std::to_string(worstN) +
                       "; less Lua's own loop and call, worst " + formatRatio(worstBinding),
                   worst <= limit};
}

// Cost per operation at N=100000 over N=1000, for the program and the engine.
struct Growth
{
    double program, baseline;
};

std::optional<Growth> growth(const Summary& s, const NameOf& name)
{
    const auto& counts = benchOptions().objectCounts;
    if (counts.front() != 1000 || counts.back() != 100000)
        return std::nullopt;
    const auto p0 = s.stats(name("lua", 1000), kPerOp), p1 = s.stats(name("lua", 100000), kPerOp);
    const auto b0 = s.stats(name("engine", 1000), kPerOp),
               b1 = s.stats(name("engine", 100000), kPerOp);
    if (!p0 || !p1 || !b0 || !b1)
        return std::nullopt;
    return Growth{p1->median / p0->median, b1->median / b0->median};
}

std::string growthText(const Growth& g)
{
    return "program x" + formatRatio(g.program) + ", engine x" + formatRatio(g.baseline);
}

NameOf moveNames(const Pattern& p)
{
    return [&p](const char* path, int n) { return moveName(p, path, n); };
}

void addRows(Summary& summary)
{
    for (int n : benchOptions().objectCounts)
    {
        const std::string size = std::to_string(n);
        summary.addPair("createObject per object, N=" + size, createName("lua", n),
                        createName("engine", n), kPerOp);
        summary.addSingle("  from Lua, names made before the loop", createName("lua-names", n),
                          kPerOp);
        summary.addSingle("  ObjectManager from C++, no Lua", createName("manager", n), kPerOp);
        summary.addSingle("  Lua's loop and call alone", createName("lua-floor", n), kPerOp);
    }
    for (const Pattern& p : kPatterns)
        for (int n : benchOptions().objectCounts)
        {
            const std::string size = std::to_string(n);
            summary.addPair(std::string("setPosition per call, ") + p.label + ", N=" + size,
                            moveName(p, "lua", n), moveName(p, "engine", n), kPerOp);
            summary.addSingle("  Lua's loop and call alone", moveName(p, "lua-floor", n), kPerOp);
        }
}

void addGoals(Summary& summary)
{
    summary.addGoal("createObject from Lua / engine <= 1.10 at every N",
                    [](const Summary& s) { return worstRatio(s, createName, 1.10); });
    summary.addGoal("createObject cost per object flat: N=100000 / N=1000 <= 1.3",
                    [](const Summary& s) -> std::optional<Verdict>
                    {
                        const auto g = growth(s, createName);
                        if (!g)
                            return std::nullopt;
                        return Verdict{growthText(*g), g->program <= 1.3};
                    });
    for (const Pattern& p : kPatterns)
    {
        summary.addGoal(std::string("setPosition (") + p.label +
                            ") from Lua / engine <= 2.0 at every N",
                        [&p](const Summary& s) { return worstRatio(s, moveNames(p), 2.0); });
        // No faster than log N: the cost may grow by at most the ratio of
        // the logarithms, log(100000) / log(1000) = 5/3.
        summary.addGoal(
            std::string("setPosition (") + p.label +
                ") per call grows no faster than log N: N=100000 / N=1000 <= 1.667",
            [&p](const Summary& s) -> std::optional<Verdict>
            {
                const auto g = growth(s, moveNames(p));
                if (!g)
                    return std::nullopt;
                return Verdict{growthText(*g), g->program <= std::log(1e5) / std::log(1e3)};
            });
    }
}

void registerCreation(int n)
{
    addBenchmark(createName("lua", n),
                 [n](benchmark::State& s) { createFromLua(s, n, "createObject", true); })
        ->Unit(benchmark::kMillisecond);
    addBenchmark(createName("lua-floor", n),
                 [n](benchmark::State& s) { createFromLua(s, n, kEmptyBinding, false); })
        ->Unit(benchmark::kMillisecond);
    addBenchmark(createName("lua-names", n), [n](benchmark::State& s) { createFromLuaNames(s, n); })
        ->Unit(benchmark::kMillisecond);
    addBenchmark(createName("manager", n), [n](benchmark::State& s) { createFromManager(s, n); })
        ->Unit(benchmark::kMillisecond);
    addBenchmark(createName("engine", n), [n](benchmark::State& s) { createFromEngine(s, n); })
        ->Unit(benchmark::kMillisecond);
}

void registerMoves(const Pattern& p, int n)
{
    addBenchmark(moveName(p, "lua", n),
                 [&p, n](benchmark::State& s) { moveFromLua(s, p, n, "setPosition", true); })
        ->Unit(benchmark::kMillisecond);
    addBenchmark(moveName(p, "lua-floor", n),
                 [&p, n](benchmark::State& s) { moveFromLua(s, p, n, kEmptyBinding, false); })
        ->Unit(benchmark::kMillisecond);
    addBenchmark(moveName(p, "engine", n),
                 [&p, n](benchmark::State& s) { moveFromEngine(s, p, n); })
        ->Unit(benchmark::kMillisecond);
}
} // namespace

void registerSceneBenchmarks(Summary& summary)
{
    for (int n : benchOptions().objectCounts)
        registerCreation(n);
    for (const Pattern& p : kPatterns)
        for (int n : benchOptions().objectCounts)
            registerMoves(p, n);
    addRows(summary);
    addGoals(summary);
}
