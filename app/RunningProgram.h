#pragma once

#include "script/ProgramState.h"

#include <OgrePrerequisites.h>

#include <chrono>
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
class RunningProgram final : public ProgramState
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

    // ---- Names, the clock and the size
    bool keyKnown(const char* keyName) const override;
    std::size_t nearestKeyNames(const char* keyName, const char** out,
                                std::size_t most) const override;
    void windowSize(int& width, int& height) const override;
    unsigned long frameCount() const override { return mFramesDrawn; }
    double secondsSinceStart() const override;
    // The render loop tells each frame it drew.
    void frameDrawn() { ++mFramesDrawn; }
    // The sketch's events, from the keyboard and the mouse.
    void takeEvents(std::vector<SketchEvent>& events) override;

    MouseCamera& mouseCamera() { return *mMouseCamera; }
    Screenshots& screenshots() { return *mScreenshots; } // asked for, kept from the next frame

private:
    Ogre::RenderWindow* mWindow; // not owned; its statistics count the frames
    InputHandler& mInput;        // not owned
    std::unique_ptr<MouseCamera> mMouseCamera;
    std::unique_ptr<Screenshots> mScreenshots;

    // ---- The clock
    const std::chrono::steady_clock::time_point mStart = std::chrono::steady_clock::now();
    unsigned long mFramesDrawn = 0;
};
