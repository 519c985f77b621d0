#include "Vellicor.h"

#include "platform/Entry.h"
#include "platform/ErrorBox.h"

#include <OgreException.h>

int vellicorMain()
{
    Vellicor app;
    try
    {
        app.run();
    }
    catch (Ogre::Exception& e)
    {
        showErrorBox(e.what(), "An exception has occurred!");
    }
    return 0; // the box was the report; the destructor runs after it
}
