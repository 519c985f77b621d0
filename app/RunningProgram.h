#pragma once

#include "script/ProgramState.h"

#include <OgrePrerequisites.h>

#include <memory>

class InputHandler;
class MouseCamera;
class ObjectManager;
class Screenshots;

// The running program as its scripts see it: the keyboard and the mouse as
// the frame read them, the window's frame rate; and what they may ask of
// it: the mouse camera on or off, a picture of the next frame. It answers
// and keeps what was asked; the render loop (RenderLoop.h) moves the
// camera and takes the pictures as it draws. Made before the start-up
// chunk, which may ask too, and gone after the loop.
class RunningProgram : public ProgramState
{
public:
    RunningProgram(Ogre::RenderWindow* window, InputHandler& input, ObjectManager* objects);
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool keyDown(const char* keyName) const override;
    float frameRate() const override;
    void mouse(int& x, int& y) const override;
    bool mouseDown(int button) const override;
    double mouseWheel() const override;
    void setOrbit(bool on) override;
    bool screenshot(const char* path, char* chosen, std::size_t chosenSize, char* reason,
                    std::size_t reasonSize) override;

    // The sketch's events, from the keyboard and the mouse.
    void takeEvents(std::vector<SketchEvent>& events) override;

    MouseCamera& mouseCamera() { return *mMouseCamera; }
    Screenshots& screenshots() { return *mScreenshots; } // asked for, kept from the next frame

private:
    Ogre::RenderWindow* mWindow; // not owned; its statistics count the frames
    InputHandler& mInput;        // not owned
    std::unique_ptr<MouseCamera> mMouseCamera;
    std::unique_ptr<Screenshots> mScreenshots;
};
