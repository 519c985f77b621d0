#pragma once

#include <gtest/gtest.h>

#include <ostream>

// A table of cases that one fixture runs: `using SetScaleCalls =
// CaseTable<ScriptTest, ScaleCase>;`, then TEST_P and INSTANTIATE_TEST_SUITE_P
// as for any parameterised suite.
template <typename Fixture, typename Case>
class CaseTable : public Fixture, public ::testing::WithParamInterface<Case>
{
};

// A case with a `chunk`, the Lua it runs, is named by it in gtest's output,
// so a failing row says which it is. A case type with a PrintTo of its own
// keeps it (gtest prefers PrintTo to a stream operator).
template <typename Case> auto operator<<(std::ostream& os, const Case& c) -> decltype(os << c.chunk)
{
    return os << c.chunk;
}
