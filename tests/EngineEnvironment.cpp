#include "EngineEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// The program's start-up runs LUA_INIT: one set in the developer's shell
// must not change what the tests see.
void forgetStartupChunks()
{
#ifdef _WIN32
    _putenv("LUA_INIT_5_2=");
    _putenv("LUA_INIT=");
#else
    unsetenv("LUA_INIT_5_2");
    unsetenv("LUA_INIT");
#endif
}

class EngineEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        forgetStartupChunks();
        ASSERT_NO_THROW(Engine::start(VELLICOR_BIN_DIR));
    }
    void TearDown() override { Engine::stop(); }
};

[[maybe_unused]] const auto* const registered =
    ::testing::AddGlobalTestEnvironment(new EngineEnvironment);
} // namespace
