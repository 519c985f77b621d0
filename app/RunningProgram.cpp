/*
 * Answers scripts by passing each question to the part that knows: the input handler for keys,
 * mouse and events, the window for its size and frame rate, a clock for the time. Requests are
 * only kept: setOrbit sets a switch and screenshot queues a path, and the render loop acts on both
 * later in its step.
 */
#include "RunningProgram.h"

#include "MouseCamera.h"
#include "Screenshots.h"
#include "input/InputHandler.h"
#include "input/KeyNames.h"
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

// Defined here because the unique_ptr members need MouseCamera and Screenshots as complete types,
// and the header only declares them.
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
    // Scripts count buttons from 1, the array from 0: button 1 reads down[0]. The range test comes
    // first, so 0 or a number above kButtons gives false and indexes nothing.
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
    // Only one buffer is written, the other stays as it was. Longer text is cut to fit: with size
    // 8, "vellicor-0001.png" becomes "vellico" and the terminator.
    if (size > 0)
        std::snprintf(out, size, "%s", text.c_str());
    return claimed;
}

// ---- Names, the clock and the size

bool RunningProgram::keyKnown(const char* keyName) const
{
    return keyNameKnown(keyName);
}

std::size_t RunningProgram::nearestKeyNames(const char* keyName, const char** out,
                                            std::size_t most) const
{
    // Without the :: this would call the member itself, without end.
    return ::nearestKeyNames(keyName, out, most);
}

void RunningProgram::windowSize(int& width, int& height) const
{
    // The engine hears of a resize from the window's messages, read at the
    // start of each frame (RenderLoop.h).
    width = int(mWindow->getWidth());
    height = int(mWindow->getHeight());
}

double RunningProgram::secondsSinceStart() const
{
    // A steady clock, so setting the system time does not shift the result.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - mStart).count();
}

void RunningProgram::takeEvents(std::vector<SketchEvent>& events)
{
    mInput.takeSketchEvents(events);
}
