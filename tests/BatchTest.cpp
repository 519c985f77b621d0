#include "CaseTable.h"
#include "EngineEnvironment.h"
#include "scene/ObjectManager.h"

#include <Ogre.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

// The batches against the engine's own drawing: after each row's scene
// calls, the batches hold what the row says (by mesh, material and the
// objects' names), and the frame they draw is pixel for pixel the frame the
// same entities draw by themselves.

namespace
{
class BatchTest : public ::testing::Test
{
protected:
    void TearDown() override { Engine::clearObjects(); }

    // Every batch as "mesh material: name name ..." (names sorted), and the
    // objects drawn by themselves as "entity: name ...".
    std::set<std::string> contents() const
    {
        std::set<std::string> out;
        for (const Batches::Contents& batch : objects.batches().contents())
        {
            std::vector<std::string> names;
            for (const Ogre::Entity* entity : batch.entities)
                names.push_back(entity->getParentNode()->getName());
            std::sort(names.begin(), names.end());
            std::string row = batch.mesh + " " + batch.material + ":";
            for (const std::string& name : names)
                row += " " + name;
            out.insert(row);
        }
        std::vector<std::string> plain;
        for (const auto& [name, object] : Engine::scene->getMovableObjects("Entity"))
        {
            const auto* entity = static_cast<const Ogre::Entity*>(object);
            if (entity->getVisible() && !objects.batches().holds(entity) && entity->getParentNode())
                plain.push_back(entity->getParentNode()->getName());
        }
        if (!plain.empty())
        {
            std::sort(plain.begin(), plain.end());
            std::string row = "entity:";
            for (const std::string& name : plain)
                row += " " + name;
            out.insert(row);
        }
        return out;
    }

    // The frame the entities draw by themselves: the batches hidden and
    // their entities let into the engine's drawing for one frame.
    static std::vector<unsigned> plainFrame(const Batches& batches)
    {
        const Ogre::uint32 drawn = Ogre::MovableObject::getDefaultVisibilityFlags();
        std::vector<Ogre::MovableObject*> shown;
        for (const Batches::Contents& batch : batches.contents())
            for (const Ogre::Entity* entity : batch.entities)
                shown.push_back(const_cast<Ogre::Entity*>(entity));
        std::vector<Ogre::MovableObject*> hidden;
        for (Ogre::MovableObject* object : Engine::scene->getRootSceneNode()->getAttachedObjects())
            if (object->getMovableType() == "VellicorBatch")
                hidden.push_back(object);
        for (Ogre::MovableObject* object : shown)
            object->setVisibilityFlags(drawn);
        for (Ogre::MovableObject* object : hidden)
            object->setVisible(false);
        std::vector<unsigned> frame = Engine::frame();
        for (Ogre::MovableObject* object : shown)
            object->setVisibilityFlags(0);
        for (Ogre::MovableObject* object : hidden)
            object->setVisible(true);
        return frame;
    }

    // Pixels that differ by more than one step of 255 in a channel; one
    // step is what a lit colour may round the other way by, the batch
    // having placed the vertices (and turned the normals) on the processor
    // where the engine hands the transform to the driver.
    static int differing(const std::vector<unsigned>& a, const std::vector<unsigned>& b,
                         int* rounded = nullptr)
    {
        int count = 0, steps = 0;
        for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        {
            int most = 0;
            for (int shift : {0, 8, 16})
                most =
                    std::max(most, std::abs(int(a[i] >> shift & 255) - int(b[i] >> shift & 255)));
            count += most > 1;
            steps += most == 1;
        }
        if (rounded)
            *rounded = steps;
        return count;
    }

    static int lit(const std::vector<unsigned>& frame)
    {
        return int(std::count_if(frame.begin(), frame.end(), [](unsigned p) { return p != 0; }));
    }

    ObjectManager objects{Engine::scene};
};

struct BatchCase
{
    const char* name;
    std::function<void(ObjectManager&)> calls;
    std::set<std::string> contents; // as BatchTest::contents gives them
    bool drawn = true;              // whether anything shows
    // Calls after a frame of the scene calls made: changes to what a batch
    // has drawn already.
    std::function<void(ObjectManager&)> then = [](ObjectManager&) {};
};

void PrintTo(const BatchCase& c, std::ostream* os)
{
    *os << c.name;
}

class BatchCalls : public CaseTable<BatchTest, BatchCase>
{
};

const char* const kCube = "cube.mesh Vellicor/Cube:";
const char* const kRed = "cube.mesh Vellicor/Colour/ff0000:";

void twoCubes(ObjectManager& o)
{
    o.createObject("cube.mesh", "a");
    o.createObject("cube.mesh", "b");
    o.setPosition("a", Ogre::Vector3(-15, 5, 0));
    o.setPosition("b", Ogre::Vector3(15, -5, 10));
}

std::string cubes(const char* names)
{
    return kCube + std::string(names);
}

// The call that shows (1) or hides (0) the node.
std::function<void(ObjectManager&)> shows(const char* name, int shown)
{
    return [=](ObjectManager& o) { o.setVisible(name, shown != 0); };
}

void hidingA(ObjectManager& o)
{
    twoCubes(o);
    o.setVisible("a", false);
}

void redHidingA(ObjectManager& o)
{
    hidingA(o);
    o.setColour("a", Ogre::ColourValue(1, 0, 0));
}

// The two cubes hung under the group "g".
void grouped(ObjectManager& o)
{
    twoCubes(o);
    o.createGroup("g");
    o.setParent("a", "g");
    o.setParent("b", "g");
}

void hiddenGroup(ObjectManager& o)
{
    grouped(o);
    o.setVisible("g", false);
}

// "b" drawn by itself under the batched "a", in "g".
void plainUnderA(ObjectManager& o)
{
    grouped(o);
    o.setMaterial("b", "Vellicor/Sphere");
    o.setParent("b", "a");
}

// A third cube, "c", and the hidden group's two given a colour and a material.
void paintedHidden(ObjectManager& o)
{
    o.createObject("cube.mesh", "c");
    hiddenGroup(o);
    o.setColour("a", Ogre::ColourValue(1, 0, 0));
    o.setMaterial("b", "Vellicor/Sphere");
}

void turn(ObjectManager& o, const char* name)
{
    o.setOrientation(name, Ogre::Degree(35), Ogre::Degree(20), Ogre::Degree(10));
}
} // namespace

TEST_P(BatchCalls, HoldWhatTheSceneHoldsAndDrawAsTheEntitiesWould)
{
    const BatchCase& c = GetParam();
    Engine::frame(); // a first frame with nothing in it: what follows changes a drawn scene
    c.calls(objects);
    Engine::frame();
    c.then(objects);
    const std::vector<unsigned> batched = Engine::frame();
    EXPECT_EQ(contents(), c.contents);
    const std::vector<unsigned> plain = plainFrame(objects.batches());
    int rounded = 0;
    EXPECT_EQ(differing(batched, plain, &rounded), 0)
        << "pixels differ from the entities' own frame";
    EXPECT_LE(rounded, 4) << "pixels a step of colour from the entities' own frame";
    if (c.drawn)
        EXPECT_GT(lit(batched), 100) << "nothing is drawn";
    else
        EXPECT_EQ(lit(batched), 0);
    // A frame later, with nothing changed, the same picture.
    EXPECT_EQ(differing(Engine::frame(), batched), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, BatchCalls,
    ::testing::Values(
        BatchCase{"two_cubes_share_one_batch", twoCubes, {std::string(kCube) + " a b"}},
        BatchCase{"a_turned_and_scaled_cube",
                  [](ObjectManager& o)
                  {
                      twoCubes(o);
                      turn(o, "a");
                      o.setScale("b", Ogre::Vector3(2, 0.5f, 1));
                  },
                  {std::string(kCube) + " a b"}},
        BatchCase{"a_colour_moves_one_to_the_colours_batch, lit",
                  [](ObjectManager& o)
                  {
                      twoCubes(o);
                      turn(o, "b");
                  },
                  {std::string(kCube) + " a", std::string(kRed) + " b"},
                  true,
                  [](ObjectManager& o) { o.setColour("b", Ogre::ColourValue(1, 0, 0)); }},
        BatchCase{"the_same_colour_twice_one_batch_the_old_one_gone",
                  [](ObjectManager& o)
                  {
                      twoCubes(o);
                      o.setColour("a", Ogre::ColourValue(1, 0, 0));
                      o.setColour("b", Ogre::ColourValue(2, -1, 0)); // clamped: the same red
                  },
                  {std::string(kRed) + " a b"}},
        BatchCase{"a_material_of_its_own_leaves_the_batch",
                  [](ObjectManager& o)
                  {
                      twoCubes(o);
                      o.setMaterial("a", "Vellicor/Sphere");
                  },
                  {std::string(kCube) + " b", "entity: a"}},
        // The scene's walk passes the hidden parent by, but not its child.
        BatchCase{"an_object_drawn_by_itself_under_a_batched_parent",
                  [](ObjectManager& o)
                  {
                      twoCubes(o);
                      o.setMaterial("b", "Vellicor/Sphere");
                      o.setParent("b", "a");
                      turn(o, "a");
                  },
                  {std::string(kCube) + " a", "entity: b"}},
        BatchCase{"a_colour_after_a_material_brings_it_back",
                  [](ObjectManager& o)
                  {
                      twoCubes(o);
                      o.setMaterial("a", "Vellicor/Sphere");
                      o.setColour("a", Ogre::ColourValue(1, 0, 0));
                  },
                  {std::string(kCube) + " b", std::string(kRed) + " a"}},
        BatchCase{"a_groups_turn_moves_its_children",
                  [](ObjectManager& o)
                  {
                      twoCubes(o);
                      o.createGroup("g");
                      o.setParent("a", "g");
                      o.setParent("b", "g");
                  },
                  {std::string(kCube) + " a b"},
                  true,
                  [](ObjectManager& o)
                  {
                      turn(o, "g");
                      o.setPosition("g", Ogre::Vector3(5, 0, 20));
                      o.setScale("g", Ogre::Vector3(0.8f, 0.8f, 0.8f));
                  }},
        BatchCase{"a_child_hung_back_under_the_scene",
                  [](ObjectManager& o)
                  {
                      twoCubes(o);
                      o.setParent("b", "a");
                      turn(o, "a");
                  },
                  {std::string(kCube) + " a b"},
                  true,
                  [](ObjectManager& o) { o.setParentToRoot("b"); }},
        BatchCase{"a_destroyed_object_leaves_and_its_name_is_used_again",
                  [](ObjectManager& o)
                  {
                      twoCubes(o);
                      o.createObject("cube.mesh", "c");
                  },
                  {std::string(kCube) + " b c", "sphere.mesh Vellicor/Sphere: a"},
                  true,
                  [](ObjectManager& o)
                  {
                      o.destroyObject("a");
                      o.createObject("sphere.mesh", "a");
                      o.setPosition("a", Ogre::Vector3(0, 20, 0));
                  }},
        BatchCase{"a_destroyed_group_takes_its_children",
                  [](ObjectManager& o)
                  {
                      twoCubes(o);
                      o.createGroup("g");
                      o.setParent("a", "g");
                      o.destroyObject("g");
                  },
                  {std::string(kCube) + " b"}},
        BatchCase{"reset_leaves_no_batch",
                  [](ObjectManager& o)
                  {
                      twoCubes(o);
                      o.setColour("a", Ogre::ColourValue(0, 1, 0));
                      o.reset();
                  },
                  {},
                  false},
        BatchCase{"the_engines_prefab_meshes",
                  [](ObjectManager& o)
                  {
                      o.createObject("Prefab_Cube", "pc");
                      o.createObject("Prefab_Sphere", "ps");
                      o.setPosition("pc", Ogre::Vector3(-20, 0, 0));
                      o.setScale("pc", Ogre::Vector3(0.2f, 0.2f, 0.2f));
                      o.setPosition("ps", Ogre::Vector3(20, 0, 0));
                      o.setScale("ps", Ogre::Vector3(0.2f, 0.2f, 0.2f));
                      o.setColour("ps", Ogre::ColourValue(0, 0, 1));
                  },
                  {"Prefab_Cube BaseWhite: pc", "Prefab_Sphere Vellicor/Colour/0000ff: ps"}},
        BatchCase{
            "every_shipped_mesh",
            [](ObjectManager& o)
            {
                const char* meshes[] = {"cube.mesh",     "sphere.mesh", "torus.mesh",  "cone.mesh",
                                        "cylinder.mesh", "plane.mesh",  "Prefab_Plane"};
                for (int i = 0; i < 7; ++i)
                {
                    o.createObject(meshes[i], meshes[i]);
                    o.setPosition(meshes[i], Ogre::Vector3(-30.0f + 12 * i, 10, 0));
                    o.setScale(meshes[i], Ogre::Vector3(0.5f, 0.5f, 0.5f));
                    turn(o, meshes[i]);
                }
                o.setScale("plane.mesh", Ogre::Vector3(0.2f, 0.2f, 0.2f));
                o.setScale("Prefab_Plane", Ogre::Vector3(0.05f, 0.05f, 0.05f));
            },
            {"cone.mesh Vellicor/Cone: cone.mesh", "cube.mesh Vellicor/Cube: cube.mesh",
             "cylinder.mesh Vellicor/Cylinder: cylinder.mesh",
             "plane.mesh Vellicor/Plane: plane.mesh", "Prefab_Plane BaseWhite: Prefab_Plane",
             "sphere.mesh Vellicor/Sphere: sphere.mesh", "torus.mesh Vellicor/Torus: torus.mesh"}},
        BatchCase{"a_mirror_image_draws_its_outside",
                  [](ObjectManager& o)
                  {
                      twoCubes(o);
                      turn(o, "a");
                  },
                  {std::string(kCube) + " a b"},
                  true,
                  [](ObjectManager& o) { o.setScale("a", Ogre::Vector3(-1, 1, 1)); }},
        // An object's own shown state is apart from its batch: a hidden one
        // is in none, and nothing else changes what it is shown as.
        BatchCase{"a_hidden_cube_leaves_its_batch", twoCubes, {cubes(" b")}, true, shows("a", 0)},
        BatchCase{
            "a_cube_shown_again_joins_its_batch", hidingA, {cubes(" a b")}, true, shows("a", 1)},
        BatchCase{"a_hidden_group_hides_its_children_batched_or_not",
                  plainUnderA,
                  {},
                  false,
                  shows("g", 0)},
        BatchCase{
            "a_child_shown_under_a_hidden_group", hiddenGroup, {cubes(" b")}, true, shows("b", 1)},
        BatchCase{"a_colour_or_a_material_on_hidden_cubes_keeps_them_hidden",
                  paintedHidden,
                  {cubes(" c")}},
        BatchCase{"a_coloured_cube_shown_again_joins_its_colours_batch",
                  redHidingA,
                  {cubes(" b"), std::string(kRed) + " a"},
                  true,
                  shows("a", 1)},
        BatchCase{"a_cube_of_size_0_draws_nothing",
                  [](ObjectManager& o)
                  {
                      o.createObject("cube.mesh", "a");
                      o.setScale("a", Ogre::Vector3(0, 0, 0));
                  },
                  {std::string(kCube) + " a"},
                  false}),
    caseName);

// Slots freed in the middle of a batch are filled from its end: the cubes
// that move into them are drawn where their nodes are, and the buffers that
// grew past their first size hold every cube.
TEST_F(BatchTest, AManyObjectBatchDrawsEveryCubeAfterDestroysInItsMiddle)
{
    const int side = 12;
    for (int i = 0; i < side * side; ++i)
    {
        const std::string name = "o" + std::to_string(i);
        objects.createObject("cube.mesh", name);
        objects.setPosition(name, Ogre::Vector3(Ogre::Real((i % side - side / 2) * 6),
                                                Ogre::Real((i / side - side / 2) * 6), 0));
        objects.setScale(name, Ogre::Vector3(0.2f, 0.2f, 0.2f));
        turn(objects, name.c_str());
    }
    const std::vector<unsigned> full = Engine::frame();
    EXPECT_EQ(differing(full, plainFrame(objects.batches())), 0);
    for (int i = 3; i < side * side; i += 7)
        objects.destroyObject("o" + std::to_string(i));
    const std::vector<unsigned> fewer = Engine::frame();
    EXPECT_LT(lit(fewer), lit(full));
    EXPECT_EQ(differing(fewer, plainFrame(objects.batches())), 0);
    ASSERT_EQ(objects.batches().contents().size(), 1u);
    EXPECT_EQ(objects.batches().contents()[0].entities.size(),
              std::size_t(side * side - (side * side - 3 + 6) / 7));
}

// One cube moved in a still scene: the next frame shows it where it went,
// and nothing else changed.
TEST_F(BatchTest, OneCubeMovedInAStillSceneIsDrawnWhereItWent)
{
    for (int i = 0; i < 20; ++i)
    {
        const std::string name = "o" + std::to_string(i);
        objects.createObject("cube.mesh", name);
        objects.setPosition(name, Ogre::Vector3(Ogre::Real(i * 4 - 40), 0, Ogre::Real(i * 3)));
        objects.setScale(name, Ogre::Vector3(0.15f, 0.15f, 0.15f));
    }
    const std::vector<unsigned> still = Engine::frame();
    objects.setPosition("o7", Ogre::Vector3(0, 25, 0));
    const std::vector<unsigned> moved = Engine::frame();
    EXPECT_GT(differing(moved, still), 0) << "the moved cube is drawn where it was";
    EXPECT_EQ(differing(moved, plainFrame(objects.batches())), 0);
}

// pick, objects() and the getters see the scene's objects, batched or not.
TEST_F(BatchTest, PickAndTheGettersSeeBatchedObjects)
{
    objects.createObject("cube.mesh", "left");
    objects.createObject("cube.mesh", "right");
    objects.setPosition("left", Ogre::Vector3(20, 0, 0)); // +x is screen left
    objects.setPosition("right", Ogre::Vector3(-20, 0, 0));
    objects.setColour("right", Ogre::ColourValue(0, 1, 0));
    ASSERT_TRUE(objects.batches().holds(static_cast<const Ogre::Entity*>(
        Engine::scene->getSceneNode("left")->getAttachedObject(0))));
    Engine::frame();
    const float w = float(Engine::window->getWidth()), h = float(Engine::window->getHeight());
    const Ogre::String* picked = objects.pick(w / 2, h / 2);
    EXPECT_EQ(picked, nullptr);
    int leftX = -1, rightX = -1;
    const std::vector<unsigned> frame = Engine::frame();
    const int row = int(h / 2);
    for (int x = 0; x < int(w); ++x)
        if (frame[std::size_t(row) * std::size_t(w) + std::size_t(x)] != 0)
        {
            if (x < int(w / 2) && leftX < 0)
                leftX = x + 2;
            if (x > int(w / 2))
                rightX = x - 2;
        }
    ASSERT_GE(leftX, 0);
    ASSERT_GE(rightX, 0);
    picked = objects.pick(float(leftX), h / 2);
    ASSERT_NE(picked, nullptr);
    EXPECT_EQ(*picked, "left");
    picked = objects.pick(float(rightX), h / 2);
    ASSERT_NE(picked, nullptr);
    EXPECT_EQ(*picked, "right");
    EXPECT_EQ(objects.getPosition("left"), Ogre::Vector3(20, 0, 0));
    EXPECT_EQ(objects.objectCount(), 3u); // the camera's node too
}

// A batched cube hidden is gone from the frame, and pick passes it by;
// shown again it is drawn once: the pixels and the triangles of the same
// cube drawn by itself.
TEST_F(BatchTest, AHiddenBatchedCubeIsGoneAndShownAgainIsDrawnOnce)
{
    const float w = float(Engine::window->getWidth()), h = float(Engine::window->getHeight());
    objects.createObject("cube.mesh", "alone");
    turn(objects, "alone");
    objects.setMaterial("alone", "Vellicor/Cube"); // its own material, drawn by itself
    const std::vector<unsigned> alone = Engine::frame();
    const std::size_t aloneTriangles = Engine::window->getStatistics().triangleCount;
    ASSERT_GT(lit(alone), 100);
    objects.destroyObject("alone");

    objects.createObject("cube.mesh", "a");
    turn(objects, "a");
    ASSERT_EQ(objects.batches().contents().size(), 1u);
    ASSERT_NE(objects.pick(w / 2, h / 2), nullptr);
    objects.setVisible("a", false);
    EXPECT_FALSE(objects.isVisible("a"));
    EXPECT_EQ(lit(Engine::frame()), 0) << "the hidden cube is drawn";
    EXPECT_EQ(objects.pick(w / 2, h / 2), nullptr) << "the hidden cube is picked";
    EXPECT_EQ(objects.getPosition("a"), Ogre::Vector3::ZERO); // still an object of the scene
    EXPECT_EQ(objects.objectCount(), 2u);

    objects.setVisible("a", true);
    EXPECT_TRUE(objects.isVisible("a"));
    const std::vector<unsigned> shown = Engine::frame();
    EXPECT_EQ(differing(shown, alone), 0);
    EXPECT_EQ(Engine::window->getStatistics().triangleCount, aloneTriangles)
        << "the cube shown again is drawn more than once";
    ASSERT_EQ(objects.batches().contents().size(), 1u) << "the cube is not batched again";
    const Ogre::String* picked = objects.pick(w / 2, h / 2);
    ASSERT_NE(picked, nullptr);
    EXPECT_EQ(*picked, "a");
}

// The scene as the engine holds it: every object an entity on its node,
// the batches hung on the root; a manager that goes leaves its entities
// drawn by themselves.
TEST_F(BatchTest, AManagerThatGoesLeavesItsEntitiesDrawnByThemselves)
{
    std::vector<unsigned> batched;
    {
        ObjectManager other(Engine::scene);
        other.createObject("cube.mesh", "kept");
        turn(other, "kept");
        batched = Engine::frame();
        EXPECT_TRUE(other.batches().holds(static_cast<const Ogre::Entity*>(
            Engine::scene->getSceneNode("kept")->getAttachedObject(0))));
    }
    EXPECT_EQ(differing(Engine::frame(), batched), 0);
    EXPECT_GT(lit(batched), 100);
}

// A scene cleared behind the manager's back (the engine destroys the
// entities) leaves no batch drawing them.
TEST_F(BatchTest, EntitiesTheEngineDestroysLeaveTheirBatches)
{
    twoCubes(objects);
    Engine::frame();
    Engine::clearObjects();
    EXPECT_TRUE(objects.batches().contents().empty());
    EXPECT_EQ(lit(Engine::frame()), 0);
    objects.createObject("cube.mesh", "a"); // the name is free, the batch made again
    EXPECT_GT(lit(Engine::frame()), 100);
}
