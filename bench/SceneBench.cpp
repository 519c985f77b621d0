/*
 * Measures what creating and moving scene objects costs from Lua, from C++ and straight through
 * the engine, at several object counts, and judges the ratios against limits. Each benchmark is
 * registered under a name built by createName or moveName; rows, goals and cost curves later find
 * its figures by building the same name, so the path strings must agree throughout. The runs share
 * one scene and one Lua state, so each prepares the objects, positions and global tables it needs
 * before its timed loop. A loop that calls an empty C function gives Lua's own share, which the
 * goals subtract.
 */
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
    // Must give the same result as luaIndex for the same i, as lastMoveLanded uses this one to
    // find the node that the Lua loop moved last.
    int (*index)(int i, int n);
};

// For n = 1000, call 1 visits node 1 in order and node 920 scattered (7919 % 1000 + 1). The long
// long factor keeps the product from overflowing an int, which it would from i = 271182 on.
// Registered benchmarks and goals hold references to these entries, and the first is recognised by
// its address, so the array must stay static and in-order must stay first.
const Pattern kPatterns[] = {
    {"in-order", "(i - 1) % N + 1", [](int i, int n) { return (i - 1) % n + 1; }},
    {"scattered", "i * 7919 % N + 1", [](int i, int n) { return int(i * 7919LL % n) + 1; }},
};

// Every node at least once per iteration, and never fewer calls than this.
int movesPerIteration(int n)
{
    // 1000 nodes get 10000 calls, ten visits each; 100000 nodes get 100000 calls, one visit each.
    return std::max(n, 10000);
}

// Replaces each occurrence, even inside a longer word, so a pattern's Lua text may use a capital N
// for the count alone. An empty `from` would match for ever.
std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
    {
        text.replace(at, from.size(), to);
        // Steps over the text just put in; otherwise a `to` that contains `from` would be replaced
        // again without end.
        at += to.size();
    }
    return text;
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
    // A copy's destructor would clear the one global table while the first owner's loop still
    // reads it. For the same reason two of these must not be alive at once.
    LuaNames(const LuaNames&) = delete;
    LuaNames& operator=(const LuaNames&) = delete;
};

// ---- createObject ---------------------------------------------------------

// N objects per iteration, made by `create`. They are removed before the
// next iteration, untimed, so every iteration creates into a scene of the
// size it claims, and every iteration checks it made `expected` of them.
template <class Create> void creation(benchmark::State& state, int n, int expected, Create create)
{
    sharedObjects();
    // The first iteration needs an empty scene too, whatever an earlier benchmark left in it.
    clearAllObjects();
    for (auto _ : state)
    {
        create();
        state.PauseTiming();
        // Counted before the removal, and with the clock stopped, so neither the check nor the
        // clean-up enters the figure.
        const int made = Engine::entityCount();
        clearAllObjects();
        state.ResumeTiming();
        if (made != expected)
        {
            state.SkipWithError(
                ("made " + std::to_string(made) + " of " + std::to_string(expected) + " objects")
                    .c_str());
            break;
        }
    }
    // The loop that calls the empty function also reports n, though it makes 0 objects: its cost
    // per call can then be subtracted from the cost per object of the real path.
    state.counters[counter::kOps] = n;
}

// Both the real loops and the empty-function loops run through here, so whatever execute itself
// costs is in both and drops out when one is taken from the other.
void runChunk(const std::string& chunk)
{
    Engine::scripts()->execute(chunk);
}

// `name` is a Lua expression and goes in unquoted: with n = 1000, createObject and names[i] this
// gives "for i = 1, 1000 do createObject('cube.mesh', names[i]) end".
std::string createLoop(int n, const char* function, const char* name)
{
    return "for i = 1, " + std::to_string(n) + " do " + function + "('cube.mesh', " + name +
           ") end";
}

// `name` becomes part of the benchmark's name, and the goals ask for "lua", "lua-floor" and
// "engine" by that spelling. `run` is a plain function pointer, so the lambdas in the table cannot
// capture anything.
struct CreationPath
{
    const char* name;
    void (*run)(benchmark::State&, int n);
};

// Each entry builds its chunk or fetches its manager before calling creation, which keeps that
// work out of the timed loop. Registration keeps references to the entries, so the table must
// outlive the runs.
const CreationPath kCreationPaths[] = {
    // The program's path: the user's loop, names made in it.
    {"lua",
     [](benchmark::State& s, int n)
     {
         const std::string chunk = createLoop(n, "createObject", "'o' .. i");
         creation(s, n, n, [&chunk] { runChunk(chunk); });
     }},
    // The same loop calling a C function that does nothing: Lua's own share.
    {"lua-floor",
     [](benchmark::State& s, int n)
     {
         const std::string chunk = createLoop(n, kEmptyBinding, "'o' .. i");
         creation(s, n, 0, [&chunk] { runChunk(chunk); });
     }},
    // Names made before the loop: what building them costs Lua, taken out.
    {"lua-names",
     [](benchmark::State& s, int n)
     {
         // Declared ahead of the run so that the table exists for the whole of it and is dropped
         // only after creation returns.
         const LuaNames names(n);
         const std::string chunk = createLoop(n, "createObject", "names[i]");
         creation(s, n, n, [&chunk] { runChunk(chunk); });
     }},
    // The program's C++ layer alone, without Lua.
    {"manager",
     [](benchmark::State& s, int n)
     {
         ObjectManager& objects = sharedObjects();
         creation(s, n, n,
                  [&objects, n]
                  {
                      // The name is built inside the timed loop, as the "lua" path builds its own.
                      for (int i = 1; i <= n; ++i)
                          objects.createObject("cube.mesh", objectName(i));
                  });
     }},
    {"engine",
     [](benchmark::State& s, int n) { creation(s, n, n, [n] { createEngineObjects(n); }); }},
};

// createName("lua", 1000) gives "createObject/lua/1000".
std::string createName(const char* path, int n)
{
    return std::string("createObject/") + path + "/" + std::to_string(n);
}

// ---- setPosition ----------------------------------------------------------

std::string moveName(const Pattern& p, const char* path, int n)
{
    return std::string("setPosition/") + p.label + "/" + path + "/" + std::to_string(n);
}

// Whether the last call of an iteration left its node where it must be.
bool lastMoveLanded(const Pattern& p, int n, bool moves)
{
    // Call i sets x to i, so the last call leaves x equal to the number of calls. With n = 1000
    // that is x = 10000, on node 1000 in order and on node 1 scattered (10000 * 7919 % 1000 + 1).
    // These whole numbers are exact even in single precision, so comparing with == is sound.
    const int calls = movesPerIteration(n);
    const Ogre::Vector3 expected =
        moves ? Ogre::Vector3(Ogre::Real(calls), 0, 0) : Ogre::Vector3::ZERO;
    return Engine::scene->getSceneNode(objectName(p.index(calls, n)))->getPosition() == expected;
}

// Needs nodes 1 to n to exist already. Without the reset, a position left by an earlier benchmark
// could pass for this one's move, or make the empty function seem to have moved a node.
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
    // For setPosition, in order, n = 1000: "for i = 1, 10000 do setPosition(names[(i - 1) % 1000 +
    // 1], i, 0, 0) end". Only `function` differs in the empty-function run, so the table lookup
    // and the arguments cost the same in both.
    const std::string chunk = "for i = 1, " + std::to_string(movesPerIteration(n)) + " do " +
                              function + "(names[" +
                              replaceAll(p.luaIndex, "N", std::to_string(n)) + "], i, 0, 0) end";
    for (auto _ : state)
        runChunk(chunk);
    // Checked once, after the timing: each iteration writes the same positions again, so the last
    // one stands for them.
    if (!lastMoveLanded(p, n, moves))
        state.SkipWithError("the calls from Lua did not do what they claim");
    state.counters[counter::kOps] = movesPerIteration(n);
}

// The same loop with every name mistyped: each call is refused, and says
// why in lastError().
void refusedMovesFromLua(benchmark::State& state, const Pattern& p, int n)
{
    sharedObjects();
    // The real nodes are present although none is asked for, so each failed lookup searches a
    // scene of at least the size claimed.
    ensureEngineObjects(n);
    // 'x' .. i is as long as 'o' .. i, so the refused and the accepted calls handle strings of
    // equal length.
    runSetupLua("typos = {} for i = 1, " + std::to_string(n) + " do typos[i] = 'x' .. i end");
    const std::string chunk = "for i = 1, " + std::to_string(movesPerIteration(n)) +
                              " do setPosition(typos[" +
                              replaceAll(p.luaIndex, "N", std::to_string(n)) + "], i, 0, 0) end";
    for (auto _ : state)
        runChunk(chunk);
    // The `or ''` lets find run when lastError() gives nil, and `and 1 or 0` turns its result into
    // the number that luaGlobalIs compares.
    runSetupLua("refused = (lastError() or ''):find('setPosition: no node named', 1, true)"
                " and 1 or 0 typos = nil collectgarbage('collect')");
    if (!luaGlobalIs("refused", 1))
        state.SkipWithError("the refusals were not recorded");
    state.counters[counter::kOps] = movesPerIteration(n);
}

void moveFromEngine(benchmark::State& state, const Pattern& p, int n)
{
    ensureEngineObjects(n);
    resetPositions(n);
    std::vector<std::string> names;
    // Built before the timing, to match the Lua loop, which reads its names from a ready table.
    for (int i = 1; i <= n; ++i)
        names.push_back(objectName(i));
    Ogre::SceneManager* scene = Engine::scene;
    const int calls = movesPerIteration(n);
    // p.index counts from 1 as Lua does, hence the - 1 for the vector.
    for (auto _ : state)
        for (int i = 1; i <= calls; ++i)
            scene->getSceneNode(names[std::size_t(p.index(i, n) - 1)])
                ->setPosition(Ogre::Vector3(Ogre::Real(i), 0, 0));
    if (!lastMoveLanded(p, n, true))
        state.SkipWithError("the engine did not move the node");
    state.counters[counter::kOps] = calls;
}

// ---- goals ----------------------------------------------------------------

using NameOf = std::function<std::string(const char* path, int n)>;

// The result holds a reference to p, so p must be an entry of kPatterns and not a temporary. It
// has createName's signature, which lets the share and growth functions below serve both
// operations.
NameOf moveNames(const Pattern& p)
{
    return [&p](const char* path, int n) { return moveName(p, path, n); };
}

// The bindings' own share, repetition by repetition: the program's time
// less that of the same Lua loop calling a C function that does nothing,
// over the engine's time for the same work.
std::optional<Series> bindingShare(const Summary& s, const NameOf& name, int n)
{
    const auto p = s.series(name("lua", n), kPerOp), f = s.series(name("lua-floor", n), kPerOp),
               e = s.series(name("engine", n), kPerOp);
    if (!p || !f || !e)
        return std::nullopt;
    // With 900 ns for the program, 100 for the empty loop and 500 for the engine, the share is
    // (900 - 100) / 500 = 1.6.
    const Series own = combine(*p, *f, [](double x, double y) { return x - y; });
    return combine(own, *e, [](double x, double y) { return x / y; });
}

std::optional<Judgement> shareAtEveryN(const Summary& s, const NameOf& name, double limit)
{
    std::vector<std::pair<std::string, Judgement>> parts;
    for (int n : benchOptions().objectCounts)
    {
        const auto share = bindingShare(s, name, n);
        // One size without figures leaves the whole goal unjudged, rather than judged on the sizes
        // that remain.
        if (!share)
            return std::nullopt;
        parts.emplace_back("N=" + std::to_string(n), atMost(*share, limit, formatRatio));
    }
    return allOf(parts);
}

// Cost per operation at the largest N over the smallest, repetition by
// repetition, of one path; or of the bindings' own share.
std::optional<Series> growth(const Summary& s, const NameOf& name, const char* path)
{
    const auto& counts = benchOptions().objectCounts;
    if (counts.front() != 1000 || counts.back() != 100000)
        return std::nullopt; // the goals are about this range
    const auto small = s.series(name(path, counts.front()), kPerOp),
               large = s.series(name(path, counts.back()), kPerOp);
    if (!small || !large)
        return std::nullopt;
    return combine(*large, *small, [](double x, double y) { return x / y; });
}

// Lua's part is subtracted at each size before dividing: (900 - 100) / (500 - 100) = 2, where the
// whole path would show only 1.8. The range of N is not checked here; the goal that calls this
// also calls growth, which refuses any other range.
std::optional<Series> ownGrowth(const Summary& s, const NameOf& name)
{
    const auto& counts = benchOptions().objectCounts;
    const auto small = s.series(name("lua", counts.front()), kPerOp),
               smallFloor = s.series(name("lua-floor", counts.front()), kPerOp),
               large = s.series(name("lua", counts.back()), kPerOp),
               largeFloor = s.series(name("lua-floor", counts.back()), kPerOp);
    if (!small || !smallFloor || !large || !largeFloor)
        return std::nullopt;
    const auto minus = [](double x, double y) { return x - y; };
    return combine(combine(*large, *largeFloor, minus), combine(*small, *smallFloor, minus),
                   [](double x, double y) { return x / y; });
}

std::string growthText(const Series& g)
{
    return "x" + describe(estimate(g), formatRatio);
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
            summary.addPair(std::string("setPosition per call, ") + p.label +
                                ", N=" + std::to_string(n),
                            moveName(p, "lua", n), moveName(p, "engine", n), kPerOp);
            summary.addSingle("  Lua's loop and call alone", moveName(p, "lua-floor", n), kPerOp);
            // registerMoves registers the refused run for the first pattern only, so a row for
            // another would have no figures.
            if (&p == &kPatterns[0])
                summary.addPair("  refused (no such node) against accepted",
                                moveName(p, "lua-refused", n), moveName(p, "lua", n), kPerOp);
        }
}

void addGoals(Summary& summary)
{
    summary.addGoal(
        "createObject, the bindings' own share (program - Lua's loop calling an empty C "
        "function) / engine <= 1.10 at every N",
        [](const Summary& s) { return shareAtEveryN(s, createName, 1.10); });
    summary.addGoal("createObject cost per object flat: N=100000 / N=1000 <= 1.3",
                    [](const Summary& s) -> std::optional<Judgement>
                    {
                        // The engine's growth is shown beside the program's and must be present,
                        // but only the program's is held to the limit.
                        const auto g = growth(s, createName, "lua"),
                                   e = growth(s, createName, "engine");
                        if (!g || !e)
                            return std::nullopt;
                        Judgement j = atMost(*g, 1.3, formatRatio);
                        j.measured = "program " + growthText(*g) + ", engine " + growthText(*e);
                        return j;
                    });
    summary.addGoal("setPosition refused (no such node, recorded for lastError) / accepted <= 3.0"
                    " at every N",
                    [](const Summary& s) -> std::optional<Judgement>
                    {
                        std::vector<std::pair<std::string, Judgement>> parts;
                        for (int n : benchOptions().objectCounts)
                        {
                            const auto r = s.ratios(moveName(kPatterns[0], "lua-refused", n),
                                                    moveName(kPatterns[0], "lua", n), kPerOp);
                            if (!r)
                                return std::nullopt;
                            parts.emplace_back("N=" + std::to_string(n),
                                               atMost(*r, 3.0, formatRatio));
                        }
                        return allOf(parts);
                    });
    // The goals run after this loop has ended; capturing p by reference works because it refers to
    // the static array's entry.
    for (const Pattern& p : kPatterns)
    {
        const std::string label = std::string("setPosition (") + p.label + ")";
        summary.addGoal(label + ", the bindings' own share / engine <= 2.0 at every N",
                        [&p](const Summary& s) { return shareAtEveryN(s, moveNames(p), 2.0); });
        // The engine's own lookup already grows faster than log N here (its
        // nodes are spread through memory): what the program may not do is
        // grow faster than the engine.
        summary.addGoal(
            label + ", the bindings' own share per call grows no faster than the engine's, "
                    "N=1000 to 100000: growth / engine's growth <= 1.0",
            [&p](const Summary& s) -> std::optional<Judgement>
            {
                const auto own = ownGrowth(s, moveNames(p)), e = growth(s, moveNames(p), "engine"),
                           whole = growth(s, moveNames(p), "lua");
                if (!own || !e || !whole)
                    return std::nullopt;
                // Own growth of 2.4 against the engine's 3.0 gives 0.8 and passes, though both
                // grow. The whole path's growth is there for the text alone, as is the log N
                // figure, 5 / 3 or about 1.67.
                Judgement j = atMost(combine(*own, *e, [](double x, double y) { return x / y; }),
                                     1.0, formatRatio);
                j.measured += " (bindings' share " + growthText(*own) + ", engine " +
                              growthText(*e) + ", whole path " + growthText(*whole) +
                              "; log N allows x" + formatRatio(std::log(1e5) / std::log(1e3)) + ")";
                return j;
            });
    }
}

void registerMoves(const Pattern& p, int n)
{
    addBenchmark(moveName(p, "lua", n),
                 [&p, n](benchmark::State& s) { moveFromLua(s, p, n, "setPosition", true); })
        ->Unit(benchmark::kMillisecond);
    // The false tells lastMoveLanded to expect the node still at zero, which proves that the empty
    // function moved nothing.
    addBenchmark(moveName(p, "lua-floor", n),
                 [&p, n](benchmark::State& s) { moveFromLua(s, p, n, kEmptyBinding, false); })
        ->Unit(benchmark::kMillisecond);
    addBenchmark(moveName(p, "engine", n),
                 [&p, n](benchmark::State& s) { moveFromEngine(s, p, n); })
        ->Unit(benchmark::kMillisecond);
    if (&p == &kPatterns[0])
        addBenchmark(moveName(p, "lua-refused", n),
                     [&p, n](benchmark::State& s) { refusedMovesFromLua(s, p, n); })
            ->Unit(benchmark::kMillisecond);
}
} // namespace

std::vector<CostCurve> sceneCostCurves(const Summary& summary)
{
    std::vector<CostCurve> curves;
    const auto add = [&summary, &curves](const std::string& panel, const std::string& title,
                                         const NameOf& name, const char* path)
    {
        CostCurve c{panel, title, {}};
        // A size without figures is left out of the curve; a curve with no points at all is still
        // added.
        for (int n : benchOptions().objectCounts)
            if (const auto s = summary.series(name(path, n), kPerOp))
                c.points.push_back({n, estimate(*s)});
        curves.push_back(c);
    };
    const std::string create = "createObject, per object";
    add(create, "program (Lua loop)", createName, "lua");
    add(create, "engine", createName, "engine");
    const std::string move = "setPosition, per call";
    for (const Pattern& p : kPatterns)
    {
        add(move, std::string("program, ") + p.label, moveNames(p), "lua");
        add(move, std::string("engine, ") + p.label, moveNames(p), "engine");
    }
    return curves;
}

void registerSceneBenchmarks(Summary& summary)
{
    for (int n : benchOptions().objectCounts)
        for (const CreationPath& path : kCreationPaths)
            addBenchmark(createName(path.name, n),
                         [&path, n](benchmark::State& s) { path.run(s, n); })
                ->Unit(benchmark::kMillisecond);
    for (const Pattern& p : kPatterns)
        for (int n : benchOptions().objectCounts)
            registerMoves(p, n);
    // Rows and goals hold only names and functions of the Summary, so they can be added before any
    // benchmark has run.
    addRows(summary);
    addGoals(summary);
}
