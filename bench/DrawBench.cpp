#include "BenchSupport.h"
#include "Benchmarks.h"
#include "Summary.h"

#include "scene/ObjectManager.h"
#include "script/ScriptManager.h"
#include "support/TestEngine.h"

#include <Ogre.h>

#include <chrono>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// Frames a second of a scene of N cubes in the 800 x 600 window: made and
// placed by Lua as a user would, once standing still and once all turned
// every frame by onFrame, beside the limit of the same triangles: one mesh
// of N cubes' worth drawn by the engine in one call.

namespace
{
constexpr unsigned kWidth = 800, kHeight = 600;
constexpr float kFrameSeconds = 1.0f / 60.0f;
const Metric kPerFrame{};
const Metric kBatches{"batches", Unit::Count};
const Metric kBake{"bakeSeconds", Unit::Seconds};
const char* const kLimitMesh = "Bench/ManyCubes";

std::string name(const char* kind, int n)
{
    return std::string("draw/") + kind + "-" + std::to_string(n);
}

// The grid the cubes stand in: a square of side cells, filling the middle
// of the view at depth 0, each cube three fifths of its cell.
struct Grid
{
    explicit Grid(int n) : side(int(std::ceil(std::sqrt(double(n))))) {}
    double cell() const { return 80.0 / side; }
    double scale() const { return cell() * 0.6 / 20; } // the cube's edge is 20
    double x(int i) const { return (i % side - (side - 1) / 2.0) * cell(); }
    double y(int i) const { return (i / side - (side - 1) / 2.0) * cell(); }
    int side;
};

// The cubes as a user makes them: createObject, setPosition and setScale
// from one Lua chunk.
void createCubes(int n)
{
    const Grid grid(n);
    runSetupLua("local side, cell, s = " + std::to_string(grid.side) + ", " +
                std::to_string(grid.cell()) + ", " + std::to_string(grid.scale()) + " for i = 0, " +
                std::to_string(n - 1) +
                " do local name = 'o' .. (i + 1) createObject('cube.mesh', name)"
                " setPosition(name, (i % side - (side - 1) / 2) * cell,"
                " (math.floor(i / side) - (side - 1) / 2) * cell, 0)"
                " setScale(name, s, s, s) end");
    if (Engine::entityCount() != n)
        throw std::runtime_error("the scene did not take " + std::to_string(n) + " cubes");
}

// One mesh holding the cubes' triangles where the cubes stand, in their
// vertex colours and material.
void createLimitMesh(int n)
{
    const Ogre::MeshPtr cube = Ogre::MeshManager::getSingleton().load(
        "cube.mesh", Ogre::ResourceGroupManager::AUTODETECT_RESOURCE_GROUP_NAME);
    const Ogre::SubMesh* sub = cube->getSubMesh(0);
    const Ogre::VertexData* data =
        sub->useSharedVertices ? cube->sharedVertexData : sub->vertexData;
    const Ogre::VertexElement* position =
        data->vertexDeclaration->findElementBySemantic(Ogre::VES_POSITION);
    const Ogre::VertexElement* colour =
        data->vertexDeclaration->findElementBySemantic(Ogre::VES_DIFFUSE);
    if (!position || !colour || position->getSource() != colour->getSource())
        throw std::runtime_error("cube.mesh holds no coloured vertices in one buffer");
    const Ogre::HardwareVertexBufferSharedPtr vertices =
        data->vertexBufferBinding->getBuffer(position->getSource());
    std::vector<Ogre::Vector3> points;
    std::vector<Ogre::RGBA> colours;
    {
        Ogre::HardwareBufferLockGuard lock(vertices, Ogre::HardwareBuffer::HBL_READ_ONLY);
        for (size_t v = 0; v < data->vertexCount; ++v)
        {
            const auto* base = static_cast<const unsigned char*>(lock.pData) +
                               (data->vertexStart + v) * vertices->getVertexSize();
            float* xyz = nullptr;
            Ogre::RGBA* rgba = nullptr;
            position->baseVertexPointerToElement(const_cast<unsigned char*>(base), &xyz);
            colour->baseVertexPointerToElement(const_cast<unsigned char*>(base), &rgba);
            points.emplace_back(xyz[0], xyz[1], xyz[2]);
            colours.push_back(*rgba);
        }
    }
    std::vector<Ogre::uint32> indices;
    {
        const Ogre::IndexData* index = sub->indexData;
        Ogre::HardwareBufferLockGuard lock(index->indexBuffer, Ogre::HardwareBuffer::HBL_READ_ONLY);
        const bool wide = index->indexBuffer->getType() == Ogre::HardwareIndexBuffer::IT_32BIT;
        for (size_t i = 0; i < index->indexCount; ++i)
            indices.push_back(
                wide ? static_cast<const Ogre::uint32*>(lock.pData)[index->indexStart + i]
                     : static_cast<const Ogre::uint16*>(lock.pData)[index->indexStart + i]);
    }

    Ogre::ManualObject manual("limit");
    manual.estimateVertexCount(points.size() * size_t(n));
    manual.estimateIndexCount(indices.size() * size_t(n));
    manual.begin(sub->getMaterialName(), Ogre::RenderOperation::OT_TRIANGLE_LIST);
    const Grid grid(n);
    const float scale = float(grid.scale());
    for (int c = 0; c < n; ++c)
    {
        const Ogre::Vector3 at(float(grid.x(c)), float(grid.y(c)), 0);
        for (size_t v = 0; v < points.size(); ++v)
        {
            manual.position(at + points[v] * scale);
            Ogre::ColourValue value;
            value.setAsABGR(colours[v]);
            manual.colour(value);
        }
        const auto first = Ogre::uint32(points.size() * size_t(c));
        for (Ogre::uint32 i : indices)
            manual.index(first + i);
    }
    manual.end();
    manual.convertToMesh(kLimitMesh, Ogre::ResourceGroupManager::INTERNAL_RESOURCE_GROUP_NAME);
    Engine::scene->getRootSceneNode()->createChildSceneNode("limit")->attachObject(
        Engine::scene->createEntity(kLimitMesh));
}

// A frame drawn and shown as the engine's frame loop draws it, without its
// frame listeners: the shared console would learn the window's width from
// one, and the key benchmarks measure a console that does not know it.
void drawFrame()
{
    Engine::window->update(true);
}

// The share of the window's pixels the last frame drew something on: the
// cubes cover about a quarter of it, however many there are.
constexpr double kLitShareAtLeast = 0.15;
double litShare()
{
    const unsigned w = Engine::window->getWidth(), h = Engine::window->getHeight();
    std::vector<Ogre::uint32> pixels(size_t(w) * h);
    Ogre::PixelBox box(w, h, 1, Ogre::PF_X8R8G8B8, pixels.data());
    Engine::window->copyContentsToMemory(box, box);
    size_t lit = 0;
    for (Ogre::uint32 p : pixels)
        lit += (p & 0xFFFFFF) != 0;
    return double(lit) / double(pixels.size());
}

enum class Scene
{
    Still,           // the program's cubes, nothing changes
    Turned,          // the program's cubes, every one turned by onFrame every frame
    Limit,           // one mesh of the same triangles
    Baked,           // the same cubes baked into the engine's StaticGeometry
    Instanced,       // the same cubes drawn by the engine's hardware instancing
    InstancedTurned, // those turned every frame by onFrame
    Changed,         // the program's cubes, one of them moved by onFrame before each frame
};

// ---- Hardware instancing ----------------------------------------------------
// The engine's basic hardware instancing hands each instance's world matrix
// to the vertex shader as three rows in the texture coordinates after the
// mesh's own; the shader draws the mesh's vertex colours unlit, as the
// cubes' material does under the scene's white ambient light.
const char* const kInstancedMaterial = "Bench/InstancedCube";
const char* const kInstanceManager = "Bench/Cubes";

void makeInstancedMaterial(unsigned short firstRow)
{
    Ogre::MaterialManager& materials = Ogre::MaterialManager::getSingleton();
    const Ogre::String group = Ogre::ResourceGroupManager::INTERNAL_RESOURCE_GROUP_NAME;
    if (materials.resourceExists(kInstancedMaterial, group))
        return;
    const std::string row[] = {"uv" + std::to_string(firstRow), "uv" + std::to_string(firstRow + 1),
                               "uv" + std::to_string(firstRow + 2)};
    Ogre::HighLevelGpuProgramManager& programs = Ogre::HighLevelGpuProgramManager::getSingleton();
    Ogre::HighLevelGpuProgramPtr vertex = programs.createProgram(
        "Bench/InstancedCube/vertex", group, "glsl", Ogre::GPT_VERTEX_PROGRAM);
    vertex->setSource("#version 120\n"
                      "attribute vec4 vertex;\n"
                      "attribute vec4 colour;\n"
                      "attribute vec4 " +
                      row[0] +
                      ";\n"
                      "attribute vec4 " +
                      row[1] +
                      ";\n"
                      "attribute vec4 " +
                      row[2] +
                      ";\n"
                      "uniform mat4 viewProjMatrix;\n"
                      "varying vec4 shade;\n"
                      "void main()\n"
                      "{\n"
                      "    vec4 world = vec4(dot(" +
                      row[0] + ", vertex), dot(" + row[1] + ", vertex), dot(" + row[2] +
                      ", vertex), 1.0);\n"
                      "    gl_Position = viewProjMatrix * world;\n"
                      "    shade = colour;\n"
                      "}\n");
    vertex->load();
    Ogre::HighLevelGpuProgramPtr fragment = programs.createProgram(
        "Bench/InstancedCube/fragment", group, "glsl", Ogre::GPT_FRAGMENT_PROGRAM);
    fragment->setSource("#version 120\n"
                        "varying vec4 shade;\n"
                        "void main() { gl_FragColor = shade; }\n");
    fragment->load();
    Ogre::MaterialPtr material = materials.create(kInstancedMaterial, group);
    Ogre::Pass* pass = material->getTechnique(0)->getPass(0);
    pass->setVertexProgram(vertex->getName());
    pass->setFragmentProgram(fragment->getName());
    pass->getVertexProgramParameters()->setNamedAutoConstant(
        "viewProjMatrix", Ogre::GpuProgramParameters::ACT_VIEWPROJ_MATRIX);
    material->load();
}

// The cubes as instances on nodes named as the program's are, so that the
// program's scene functions move and turn them.
void instanceCubes(int n)
{
    const Ogre::MeshPtr cube = Ogre::MeshManager::getSingleton().load(
        "cube.mesh", Ogre::ResourceGroupManager::AUTODETECT_RESOURCE_GROUP_NAME);
    const Ogre::SubMesh* sub = cube->getSubMesh(0);
    const Ogre::VertexData* data =
        sub->useSharedVertices ? cube->sharedVertexData : sub->vertexData;
    makeInstancedMaterial(data->vertexDeclaration->getNextFreeTextureCoordinate());
    Engine::scene->createInstanceManager(
        kInstanceManager, "cube.mesh", Ogre::ResourceGroupManager::AUTODETECT_RESOURCE_GROUP_NAME,
        Ogre::InstanceManager::HWInstancingBasic, 2048, Ogre::IM_USEALL);
    const Grid grid(n);
    const Ogre::Vector3 scale(Ogre::Real(grid.scale()));
    Ogre::SceneNode* root = Engine::scene->getRootSceneNode();
    for (int i = 0; i < n; ++i)
    {
        Ogre::SceneNode* node = root->createChildSceneNode(
            objectName(i + 1), Ogre::Vector3(Ogre::Real(grid.x(i)), Ogre::Real(grid.y(i)), 0));
        node->setScale(scale);
        node->attachObject(
            Engine::scene->createInstancedEntity(kInstancedMaterial, kInstanceManager));
    }
}

// The engine's own batching of what does not move: entities placed as the
// cubes are, baked into regions of one buffer per material. Returns the
// seconds the bake took, what any change to one cube would cost again.
double bakeCubes(int n)
{
    const Grid grid(n);
    Ogre::StaticGeometry* baked = Engine::scene->createStaticGeometry("baked");
    Ogre::Entity* cube = Engine::scene->createEntity("cube.mesh");
    const auto start = std::chrono::steady_clock::now();
    const Ogre::Vector3 scale(Ogre::Real(grid.scale()));
    for (int i = 0; i < n; ++i)
        baked->addEntity(cube, Ogre::Vector3(Ogre::Real(grid.x(i)), Ogre::Real(grid.y(i)), 0),
                         Ogre::Quaternion::IDENTITY, scale);
    baked->build();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    Engine::scene->destroyEntity(cube);
    return took.count();
}

void drawFrames(benchmark::State& state, Scene scene, int n)
{
    sharedObjects();
    clearAllObjects();
    if (Engine::window->getWidth() != kWidth || Engine::window->getHeight() != kHeight)
        throw std::runtime_error("the window is not 800 x 600");
    double bakeSeconds = 0;
    if (scene == Scene::Limit)
        createLimitMesh(n);
    else if (scene == Scene::Baked)
        bakeSeconds = bakeCubes(n);
    else if (scene == Scene::Instanced || scene == Scene::InstancedTurned)
        instanceCubes(n);
    else
        createCubes(n);
    const bool turned = scene == Scene::Turned || scene == Scene::InstancedTurned;
    if (turned)
        runSetupLua("names = {} for i = 1, " + std::to_string(n) +
                    " do names[i] = 'o' .. i end angle = 0 frames = 0"
                    " function onFrame(dt) angle = angle + 90 * dt frames = frames + 1"
                    " for i = 1, #names do setOrientation(names[i], angle + i, 30, 0) end end");
    else if (scene == Scene::Changed) // a different cube each frame, moved a step and back
        runSetupLua("count = " + std::to_string(n) +
                    " k = 0 frames = 0 function onFrame() frames = frames + 1 k = k % count + 1"
                    " local name = 'o' .. k local x, y, z = getPosition(name)"
                    " setPosition(name, x, y, 1 - z) end");
    ScriptManager* scripts = Engine::scripts();
    drawFrame();                   // the first frame loads and compiles what it draws
    if (scene == Scene::Instanced) // standing instances: their matrices written once, not per frame
        Engine::scene->getInstanceManager(kInstanceManager)->setBatchesAsStaticAndUpdate(true);
    for (auto _ : state)
    {
        scripts->frame(kFrameSeconds);
        drawFrame();
    }
    if (litShare() < kLitShareAtLeast)
        state.SkipWithError("the frame does not show the cubes");
    const Ogre::RenderTarget::FrameStats& stats = Engine::window->getStatistics();
    state.counters[kBatches.counterName] = double(stats.batchCount);
    state.counters["triangles"] = double(stats.triangleCount);
    state.counters[counter::kOps] = 1;
    if (turned || scene == Scene::Changed)
    {
        if (!luaGlobalIs("frames", double(state.iterations())))
            state.SkipWithError("onFrame did not run every frame, or was removed");
        runSetupLua("onFrame = nil names = nil angle = nil frames = nil count = nil k = nil");
    }
    if (scene == Scene::Baked)
    {
        state.counters[kBake.counterName] = bakeSeconds;
        Engine::scene->destroyStaticGeometry("baked");
    }
    clearAllObjects();
    if (scene == Scene::Instanced || scene == Scene::InstancedTurned)
        Engine::scene->destroyInstanceManager(kInstanceManager);
    if (scene == Scene::Limit)
        Ogre::MeshManager::getSingleton().remove(
            kLimitMesh, Ogre::ResourceGroupManager::INTERNAL_RESOURCE_GROUP_NAME);
}

// "at least fps frames a second" is "at most 1/fps seconds a frame".
std::optional<Judgement> framesAtLeast(const Summary& s, const std::string& measurement, double fps)
{
    const auto frame = s.series(measurement, kPerFrame);
    if (!frame)
        return std::nullopt;
    return atMost(*frame, 1 / fps, formatSeconds);
}
} // namespace

namespace
{
// "at most limit times the baseline's frame"
Summary::Judge ratioAtMost(const std::string& program, const std::string& baseline, double limit)
{
    return [=](const Summary& s) -> std::optional<Judgement>
    {
        const auto r = s.ratios(program, baseline, kPerFrame);
        if (!r)
            return std::nullopt;
        return atMost(*r, limit, formatRatio);
    };
}
} // namespace

void registerDrawBenchmarks(Summary& summary)
{
    const std::vector<int> counts{100, 1000, 10000};
    // A full run's repetitions each hold several frames even at 10,000 cubes.
    const bool quick = benchOptions().quick;
    const std::pair<const char*, Scene> scenes[] = {
        {"still", Scene::Still},         {"turned", Scene::Turned},
        {"limit", Scene::Limit},         {"baked", Scene::Baked},
        {"instanced", Scene::Instanced}, {"instanced-turned", Scene::InstancedTurned}};
    auto add = [quick](int n, const char* kind, Scene scene)
    {
        auto* b = addBenchmark(name(kind, n),
                               [n, scene](benchmark::State& s) { drawFrames(s, scene, n); });
        b->Unit(benchmark::kMillisecond)->UseRealTime();
        if (!quick)
            b->MinTime(0.5);
    };
    for (int n : counts)
        for (const auto& [kind, scene] : scenes)
            add(n, kind, scene);
    // 100,000 standing cubes beside their limit; a change of one cube in a
    // still scene of 10,000.
    add(100000, "still", Scene::Still);
    add(100000, "limit", Scene::Limit);
    add(10000, "changed", Scene::Changed);
    for (int n : counts)
    {
        const std::string cubes = std::to_string(n) + " cubes";
        summary.addPair("frame time, " + cubes + " standing still / one mesh of their triangles",
                        name("still", n), name("limit", n), kPerFrame);
        summary.addPair("frame time, " + cubes + " turned by onFrame / one mesh of their triangles",
                        name("turned", n), name("limit", n), kPerFrame);
        summary.addSingle("  draw calls a frame, standing still", name("still", n), kBatches);
        summary.addPair("  the same cubes baked into the engine's StaticGeometry / the limit",
                        name("baked", n), name("limit", n), kPerFrame);
        summary.addSingle("  the bake, what a change to any one cube costs again", name("baked", n),
                          kBake);
        summary.addPair("  the same cubes as the engine's hardware instances / the limit",
                        name("instanced", n), name("limit", n), kPerFrame);
        summary.addPair("  those instances turned by onFrame / the limit",
                        name("instanced-turned", n), name("limit", n), kPerFrame);
    }
    summary.addPair("frame time, 100000 cubes standing still / one mesh of their triangles",
                    name("still", 100000), name("limit", 100000), kPerFrame);
    summary.addSingle("  draw calls a frame, standing still", name("still", 100000), kBatches);
    summary.addPair("frame time, 10000 cubes, one moved by onFrame before each frame / "
                    "the same cubes standing still",
                    name("changed", 10000), name("still", 10000), kPerFrame);
    summary.addGoal("10000 cubes standing still at 60 frames a second or more (a frame <= 16.7 ms)",
                    [](const Summary& s) { return framesAtLeast(s, name("still", 10000), 60); });
    summary.addGoal("10000 cubes standing still at 0.7 of the limit's frame rate or more "
                    "(frame time / the limit's <= 1.43)",
                    ratioAtMost(name("still", 10000), name("limit", 10000), 1 / 0.7));
    summary.addGoal("100000 cubes standing still: frame time / the limit's <= 1.5",
                    ratioAtMost(name("still", 100000), name("limit", 100000), 1.5));
    summary.addGoal("10000 cubes turned every frame by onFrame: frame time / the limit's <= 2.0",
                    ratioAtMost(name("turned", 10000), name("limit", 10000), 2.0));
    summary.addGoal("1000 cubes turned every frame by onFrame: frame time / the limit's <= 1.25",
                    ratioAtMost(name("turned", 1000), name("limit", 1000), 1.25));
    summary.addGoal("a change of one cube in a still scene of 10000 costs its frame <= 2 ms more "
                    "than a frame with no change",
                    [](const Summary& s) -> std::optional<Judgement>
                    {
                        const auto changed = s.series(name("changed", 10000), kPerFrame);
                        const auto still = s.series(name("still", 10000), kPerFrame);
                        if (!changed || !still)
                            return std::nullopt;
                        return atMost(
                            combine(*changed, *still, [](double a, double b) { return a - b; }),
                            0.002, formatSeconds);
                    });
    summary.addGoal("10000 cubes turned every frame at 30 frames a second or more (<= 33.3 ms)",
                    [](const Summary& s) { return framesAtLeast(s, name("turned", 10000), 30); });
    summary.addGoal("1000 cubes turned every frame at 60 frames a second or more (<= 16.7 ms)",
                    [](const Summary& s) { return framesAtLeast(s, name("turned", 1000), 60); });
}
