#include "app/MainListener.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(FrameTime, LongFramesAreCappedAtHalfASecond)
{
    struct Case
    {
        float in, out;
    };
    const float justOver = std::nextafter(0.5f, 1.0f);
    const Case cases[] = {{2.0f, 0.5f},
                          {justOver, 0.5f},
                          {0.5f, 0.5f},
                          {0.4999f, 0.4999f},
                          {0.016f, 0.016f},
                          {0.0f, 0.0f},
                          {-1.0f, -1.0f}, // no lower bound
                          {std::numeric_limits<float>::infinity(), 0.5f}};
    for (const Case& c : cases)
        EXPECT_EQ(clampFrameTime(c.in), c.out) << "frame time " << c.in;
}
