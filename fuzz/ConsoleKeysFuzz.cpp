// The console's key stream: any key code with any character, Enter
// included, so lines really run in the real script manager.
#include "Sandbox.h"
#include "console/DebugConsole.h"
#include "scene/ObjectManager.h"
#include "script/ScriptManager.h"
#include "support/TestEngine.h"

#include <OgreRoot.h>

#include <cstddef>
#include <cstdint>

namespace
{
DebugConsole* sConsole = nullptr;
ObjectManager* sObjects = nullptr;
int sRuns = 0;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    sandbox::quietStandardStreams();
    sandbox::interruptLongRuns(); // before the program's script manager takes Ctrl-C
    Engine::start(VELLICOR_BIN_DIR, 160, 120, "fuzz-console.log");
    static ObjectManager objects(Engine::scene);
    static DebugConsole console{*Engine::scripts()};
    sObjects = &objects;
    sConsole = &console;
    Engine::scripts()->setObjectManager(sObjects);
    sandbox::confine(Engine::scripts()->state());
    sConsole->setVisible(true);
    return 0;
}

// Four bytes a key: the key code, then a character code taken modulo
// 0x110000 so every value up to U+10FFFF (surrogates included) occurs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const sandbox::RunBudget budget; // for the lines Enter runs and the frame's onFrame
    for (size_t i = 0; i + 4 <= size; i += 4)
    {
        const auto code = static_cast<OIS::KeyCode>(data[i]);
        const unsigned text =
            (unsigned(data[i + 1]) | unsigned(data[i + 2]) << 8 | unsigned(data[i + 3]) << 16) %
            0x110000;
        sConsole->handleKey(OIS::KeyEvent(nullptr, code, text));
    }
    if (++sRuns % 256 == 0)
    {
        Engine::root->renderOneFrame(); // the caption must always draw
        Engine::clearObjects();
    }
    return 0;
}
