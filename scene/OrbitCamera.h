#pragma once

// The arithmetic of the mouse camera, apart from the engine: the camera
// circles a focus point, sliding with it, and moves towards or away from it.
// Drags are in window pixels; the world's +y is up.
namespace orbit
{
struct Point
{
    double x = 0, y = 0, z = 0;
};

// Where the camera sits and the point it looks at.
struct View
{
    Point camera;
    Point focus;
};

// The camera's place round its focus: yaw about the world's +y (0 with the
// camera on the focus's -z side, as at start, a quarter turn on its +x
// side), elevation above the focus's level (positive looking down on it),
// both in radians, and the distance.
struct Spherical
{
    double yaw = 0, elevation = 0, distance = 0;
};

constexpr double kPi = 3.14159265358979323846;
// How near the poles the camera may come: it never looks straight down or up.
constexpr double kMaxElevation = kPi / 2 - 0.02;
// How near the focus the wheel may bring the camera, and how far it may take it.
constexpr double kMinDistance = 0.5;
constexpr double kMaxDistance = 1e6;
// One notch of the wheel brings the camera this share of the way nearer.
constexpr double kDollyPerNotch = 0.9;

Spherical toSpherical(const View& view);
Point fromSpherical(const Point& focus, const Spherical& place);

// Turns the camera round the focus: a drag across the whole window's width
// is half a turn, and a drag up or down by as many pixels turns it as far.
// Dragging right turns the scene to the right; dragging down raises the
// camera, which stops short of the poles. A camera at its focus stays.
View orbitBy(const View& view, double dxPixels, double dyPixels, double windowWidth);

// Slides camera and focus together so that the point at the focus's
// distance follows the pointer; fovY is the camera's vertical field of
// view in radians.
View panBy(const View& view, double dxPixels, double dyPixels, double windowHeight, double fovY);

// Moves the camera towards the focus by notches of the wheel (up, positive,
// is nearer; down is farther), never through it or nearer than
// kMinDistance.
View dollyBy(const View& view, double notches);
} // namespace orbit
