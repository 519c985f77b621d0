// Built as a scene file is: Lua is the script layer's, so this must not compile.
#include "scene/ObjectManager.h"

#include <lua.hpp>
