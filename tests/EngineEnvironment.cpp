#include "EngineEnvironment.h"

#include <gtest/gtest.h>

namespace
{
class EngineEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { ASSERT_NO_THROW(Engine::start(VELLICOR_BIN_DIR)); }
    void TearDown() override { Engine::stop(); }
};

[[maybe_unused]] const auto* const registered =
    ::testing::AddGlobalTestEnvironment(new EngineEnvironment);
} // namespace
