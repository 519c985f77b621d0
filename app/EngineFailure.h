#pragma once

#include <string>

namespace Ogre
{
class Exception;
}

// What the caller must do once an engine failure has been shown.
enum class AfterFailure
{
    LeaveHandler, // carry on: return, rethrow, end as usual
    ExitInHandler // call std::exit before the catch block ends
};

// Hands the text of an engine exception that ended start-up or the render
// loop to `show`. When a render-system plugin fails while the root is being
// built (no display, say), the root unloads that plugin before its exception
// arrives, and the exception points into unloaded code: its type name and
// file for the full description, and its own destructor. Only its own copies
// of the description and source are read then, and the caller must end the
// process inside its handler, since leaving the handler would run the
// missing destructor.
[[nodiscard]] AfterFailure reportEngineFailure(const Ogre::Exception& e,
                                               void (*show)(const std::string& text));
