// Built as a scene file is: the scene may use the platform layer, so this
// compiles, and the two probes beside it fail for what they include alone.
#include "scene/ObjectManager.h"

#include "platform/Memory.h"
