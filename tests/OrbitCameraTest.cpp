/*
 * Checks the mouse camera's functions, which take a view (camera and focus points) and return a
 * new one, so a test chains calls by feeding each result into the next. Drags go through orbitBy
 * and are read back as yaw, elevation and distance with toSpherical, while pans and wheel turns
 * are compared as points. The functions work in radians and the drag table in degrees, with
 * kDegree converting between them.
 */
#include "scene/OrbitCamera.h"
#include "CaseTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

// The mouse camera's arithmetic: drags to angles, the poles, the wheel.

namespace
{
constexpr double kDegree = orbit::kPi / 180;
constexpr double kWidth = 800, kHeight = 600;

const orbit::View kStart{{0, 0, -100}, {0, 0, 0}}; // the camera's place at start

// Compares axis by axis. A tolerance of 0 asks for the exact values, and a NaN fails at any
// tolerance.
void expectAt(const orbit::Point& got, const orbit::Point& want, double within = 1e-6)
{
    EXPECT_NEAR(got.x, want.x, within);
    EXPECT_NEAR(got.y, want.y, within);
    EXPECT_NEAR(got.z, want.z, within);
}

struct DragCase
{
    const char* what;
    orbit::View view;
    double dx, dy;         // pixels
    double yaw, elevation; // degrees after the drag
    friend void PrintTo(const DragCase& c, std::ostream* os) { *os << c.what; }
};

class Drags : public CaseTable<::testing::Test, DragCase>
{
};
} // namespace

TEST_P(Drags, TurnTheCameraRoundItsFocus)
{
    const DragCase& c = GetParam();
    const orbit::View after = orbit::orbitBy(c.view, c.dx, c.dy, kWidth);
    const orbit::Spherical place = orbit::toSpherical(after);
    EXPECT_NEAR(std::remainder(place.yaw / kDegree - c.yaw, 360), 0, 1e-6); // 180 is -180
    EXPECT_NEAR(place.elevation / kDegree, c.elevation, 1e-6);
    EXPECT_NEAR(place.distance, orbit::toSpherical(c.view).distance, 1e-9) << "off its sphere";
    expectAt(after.focus, c.view.focus, 0);
}

const double kLimit = orbit::kMaxElevation / kDegree;

INSTANTIATE_TEST_SUITE_P(
    OrbitCamera, Drags,
    ::testing::Values(DragCase{"none", kStart, 0, 0, 0, 0},
                      DragCase{"a whole width right is half a turn", kStart, 800, 0, 180, 0},
                      DragCase{"a quarter width right", kStart, 200, 0, 45, 0},
                      DragCase{"a quarter width left", kStart, -200, 0, -45, 0},
                      DragCase{"a width and a half wraps round", kStart, 1200, 0, -90, 0},
                      DragCase{"down raises the camera", kStart, 0, 100, 0, 22.5},
                      DragCase{"up lowers it", kStart, 0, -100, 0, -22.5},
                      DragCase{"far down stops short of the top", kStart, 0, 5000, 0, kLimit},
                      DragCase{"far up stops short of the bottom", kStart, 0, -5000, 0, -kLimit},
                      DragCase{
                          "round another focus", {{50, 0, -100}, {50, 0, 0}}, 200, 100, 45, 22.5}),
    caseName);

TEST(OrbitCamera, TheCameraStaysShortOfThePolesAndCanComeBack)
{
    orbit::View view = kStart;
    // Twenty drags of 300 pixels ask for 20 * 67.5 = 1350 degrees, far past the limit that must
    // hold after each call.
    for (int i = 0; i < 20; ++i)
        view = orbit::orbitBy(view, 0, 300, kWidth);
    EXPECT_LT(view.camera.y, 100);
    EXPECT_GT(std::hypot(view.camera.x, view.camera.z), 1) << "straight above the focus";
    // The pixels that make exactly the limit angle lead back to level, which works only if the
    // excess of the earlier drags was not kept.
    view = orbit::orbitBy(view, 0, -orbit::kMaxElevation / (orbit::kPi / kWidth), kWidth);
    expectAt(view.camera, kStart.camera, 1e-6);
}

// With camera and focus in one point there is no direction to turn or move along and no distance
// to scale by, so the camera must come back exactly where it was.
TEST(OrbitCamera, ACameraAtItsFocusStays)
{
    const orbit::View atFocus{{3, 4, 5}, {3, 4, 5}};
    expectAt(orbit::orbitBy(atFocus, 100, 100, kWidth).camera, atFocus.camera, 0);
    expectAt(orbit::dollyBy(atFocus, 3).camera, atFocus.camera, 0);
    expectAt(orbit::panBy(atFocus, 10, 10, kHeight, 45 * kDegree).camera, atFocus.camera, 0);
}

TEST(OrbitCamera, ThePanMovesCameraAndFocusSoThatTheFocusFollowsThePointer)
{
    const double fov = 45 * kDegree;
    // The height seen at the focus, 100 away, is 2 * 100 * tan(22.5 degrees), about 82.8 units
    // over 600 pixels, so 100 pixels are about 13.8 units.
    const double unitsPerPixel = 2 * 100 * std::tan(fov / 2) / kHeight;
    // The camera looks along +z, so its right is the world's -x: a drag
    // right brings the scene right, the camera left (+x).
    const orbit::View right = orbit::panBy(kStart, 100, 0, kHeight, fov);
    expectAt(right.camera, {100 * unitsPerPixel, 0, -100});
    expectAt(right.focus, {100 * unitsPerPixel, 0, 0});
    const orbit::View down = orbit::panBy(kStart, 0, 60, kHeight, fov);
    expectAt(down.camera, {0, 60 * unitsPerPixel, -100});
    expectAt(down.focus, {0, 60 * unitsPerPixel, 0});
    // From above, looking straight down, it still slides level.
    const orbit::View above{{0, 100, 0}, {0, 0, 0}};
    const orbit::View slid = orbit::panBy(above, 100, 0, kHeight, fov);
    EXPECT_NEAR(slid.camera.y, 100, 1e-9);
    EXPECT_NEAR(slid.camera.x - slid.focus.x, 0, 1e-9);
}

TEST(OrbitCamera, TheWheelNeverTakesTheCameraToOrThroughItsFocus)
{
    // One notch in multiplies the distance by 0.9 and one out divides by it, 100 to 90 or to about
    // 111.1, so equal turns cancel, fractions included.
    expectAt(orbit::dollyBy(kStart, 1).camera, {0, 0, -90});
    expectAt(orbit::dollyBy(kStart, -1).camera, {0, 0, -100 / 0.9});
    expectAt(orbit::dollyBy(orbit::dollyBy(kStart, 2.5), -2.5).camera, kStart.camera);
    orbit::View view = kStart;
    for (int notches : {100, 1000, 100000})
    {
        view = orbit::dollyBy(view, notches);
        EXPECT_NEAR(view.camera.z, -orbit::kMinDistance, 1e-9) << notches << " notches";
        EXPECT_EQ(view.camera.x, 0);
    }
    // Already nearer than the wheel would go (a sketch put it there): it
    // does not jump back out.
    const orbit::View close{{0, 0, -0.1}, {0, 0, 0}};
    EXPECT_NEAR(orbit::dollyBy(close, 1).camera.z, -0.1, 1e-12);
    // Far: the wheel stops at the most.
    view = orbit::dollyBy(kStart, -1000);
    EXPECT_NEAR(view.camera.z, -orbit::kMaxDistance, 1e-3);
}
