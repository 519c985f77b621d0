// Built as a scene file is: the console stands above the scene, so this must
// not compile.
#include "scene/ObjectManager.h"

#include "console/DebugConsole.h"
