#pragma once

#include <gtest/gtest.h>

#include <string>

// Whether the text ends with the tail, saying both when it does not: a
// refusal's message is checked from its end, as its start names a place.
inline ::testing::AssertionResult endsWith(const std::string& text, const std::string& tail)
{
    if (text.size() >= tail.size() &&
        text.compare(text.size() - tail.size(), tail.size(), tail) == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << text << "\ndoes not end with\n" << tail;
}
