#include "EngineFailure.h"
#include "Vellicor.h"

#include "platform/Entry.h"
#include "platform/ErrorBox.h"

#include <OgreException.h>

namespace
{
void showFailureBox(const std::string& text)
{
    showErrorBox(text.c_str(), "An exception has occurred!");
}
} // namespace

int vellicorMain()
{
    Vellicor app;
    try
    {
        app.run();
    }
    catch (Ogre::Exception& e)
    {
        // No root exists when the exception's code is gone, so ending the
        // process there leaves nothing undone.
        reportEngineFailure(e, showFailureBox, 0);
    }
    return 0; // the box was the report; the destructor runs after it
}
