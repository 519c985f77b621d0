#pragma once

#include "EngineEnvironment.h"
#include "LuaGlobal.h"
#include "scene/ObjectManager.h"
#include "script/ScriptManager.h"

#include <Ogre.h>
#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>
#include <utility>

// The program's interpreter bound to an object manager of the test engine's
// scene, with two cubes to act on: "m", and "7", whose name is a number.
// Outside any namespace, so that every test file shares the one fixture.
class ScriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        scripts->setObjectManager(&objects);
        objects.createObject("cube.mesh", "m");
        objects.createObject("cube.mesh", "7");
        scripts->execute("function show(...) return select('#', ...) .. ':' .."
                         " table.concat({...}, ' ') end");
    }
    void TearDown() override
    {
        scripts->execute("after = nil got = nil show = nil");
        scripts->setObjectManager(nullptr);
        Engine::clearObjects();
    }

    // Runs the chunk, then checks that the script went on after it and that
    // the stack is as it was.
    void runAndGoOn(const std::string& chunk)
    {
        const int before = top();
        scripts->execute(chunk + "; after = 'ran on'");
        EXPECT_EQ(global("after"), "ran on") << "a failed call must return to the script";
        EXPECT_EQ(top(), before);
        scripts->execute("after = nil");
    }

    int top() const { return lua_gettop(scripts->state()); }
    std::string global(const char* name) { return globalText(scripts->state(), name); }
    static Ogre::SceneNode* node(const std::string& name)
    {
        return Engine::scene->getSceneNode(name);
    }
    static Ogre::Vector3 positionOf(const std::string& name) { return node(name)->getPosition(); }
    static Ogre::SceneNode* cameraNode() { return Engine::camera->getParentSceneNode(); }

    // Where the camera shows a point of the world, in window pixels.
    static std::pair<int, int> onScreen(const Ogre::Vector3& point)
    {
        const Ogre::Vector3 clip =
            Engine::camera->getProjectionMatrix() * (Engine::camera->getViewMatrix() * point);
        const auto w = Ogre::Real(Engine::window->getWidth()),
                   h = Ogre::Real(Engine::window->getHeight());
        return {int((clip.x + 1) / 2 * w), int((1 - clip.y) / 2 * h)};
    }

    ObjectManager objects{Engine::scene};
    ScriptManager* scripts = Engine::scripts();
};
