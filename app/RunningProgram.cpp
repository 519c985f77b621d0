#include "RunningProgram.h"

#include "MouseCamera.h"
#include "Screenshots.h"
#include "input/InputHandler.h"
#include "input/MouseState.h"

#include <OgreRenderWindow.h>

#include <cstdio>
#include <string>

RunningProgram::RunningProgram(Ogre::RenderWindow* window, InputHandler& input,
                               ObjectManager* objects)
    : mWindow(window), mInput(input), mMouseCamera(std::make_unique<MouseCamera>(window, objects)),
      mScreenshots(std::make_unique<Screenshots>(window))
{
}

RunningProgram::~RunningProgram() = default;

bool RunningProgram::keyDown(const char* keyName) const
{
    return mInput.isKeyDown(keyName);
}

float RunningProgram::frameRate() const
{
    return mWindow->getStatistics().lastFPS; // the engine counts the frames of each second
}

void RunningProgram::mouse(int& x, int& y) const
{
    const MouseState::Frame& frame = mInput.mouse().frame();
    x = frame.x;
    y = frame.y;
}

bool RunningProgram::mouseDown(int button) const
{
    return button >= 1 && button <= MouseState::kButtons && mInput.mouse().frame().down[button - 1];
}

double RunningProgram::mouseWheel() const
{
    return mInput.mouse().frame().wheel;
}

void RunningProgram::setOrbit(bool on)
{
    mMouseCamera->setEnabled(on);
}

bool RunningProgram::screenshot(const char* path, char* chosen, std::size_t chosenSize,
                                char* reason, std::size_t reasonSize)
{
    std::string taken, why;
    const bool claimed = mScreenshots->request(path, taken, why);
    const std::string& text = claimed ? taken : why;
    char* out = claimed ? chosen : reason;
    const std::size_t size = claimed ? chosenSize : reasonSize;
    if (size > 0)
        std::snprintf(out, size, "%s", text.c_str());
    return claimed;
}

void RunningProgram::takeEvents(std::vector<SketchEvent>& events)
{
    mInput.takeSketchEvents(events);
}
