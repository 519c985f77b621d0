/*
 * Turns mouse drags and wheel notches into a new camera and focus, with plain functions that keep
 * no state. orbitBy and dollyBy go through toSpherical, change the angles or the distance, and
 * return through fromSpherical with the focus untouched; panBy works on vectors and moves both
 * points by one shift. Each of the three gives the view back unchanged when the camera sits on its
 * focus, as no direction exists there.
 */
#include "OrbitCamera.h"

#include <algorithm>
#include <cmath>

namespace orbit
{
namespace
{
Point plus(const Point& a, const Point& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

Point minus(const Point& a, const Point& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

Point times(const Point& a, double k)
{
    return {a.x * k, a.y * k, a.z * k};
}

Point cross(const Point& a, const Point& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double length(const Point& a)
{
    return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
}

Point unit(const Point& a)
{
    const double l = length(a);
    // A zero vector stays zero rather than dividing by zero; panBy tests for that result.
    return l > 0 ? times(a, 1 / l) : Point{};
}
} // namespace

Spherical toSpherical(const View& view)
{
    const Point offset = minus(view.camera, view.focus);
    Spherical place;
    place.distance = length(offset);
    if (place.distance <= 0)
        return place;
    // A camera at (0, 0, -100) round the origin gives atan2(0, 100) = 0, and one at (100, 0, 0)
    // gives a quarter turn.
    place.yaw = std::atan2(offset.x, -offset.z);
    // Rounding can push the ratio just past 1, where asin would return NaN.
    place.elevation = std::asin(std::clamp(offset.y / place.distance, -1.0, 1.0));
    return place;
}

Point fromSpherical(const Point& focus, const Spherical& place)
{
    // The part of the distance that lies in the horizontal plane; yaw then splits it between x and
    // z.
    const double level = place.distance * std::cos(place.elevation);
    return plus(focus, {level * std::sin(place.yaw), place.distance * std::sin(place.elevation),
                        -level * std::cos(place.yaw)});
}

View orbitBy(const View& view, double dxPixels, double dyPixels, double windowWidth)
{
    Spherical place = toSpherical(view);
    if (place.distance <= 0 || windowWidth <= 0)
        return view;
    // In a window 800 pixels wide, a drag of 200 pixels turns the camera by pi / 4, or 45 degrees.
    const double perPixel = kPi / windowWidth;
    // Brings yaw back within half a turn either way: 170 degrees plus 20 becomes -170.
    place.yaw = std::remainder(place.yaw + dxPixels * perPixel, 2 * kPi);
    place.elevation =
        std::clamp(place.elevation + dyPixels * perPixel, -kMaxElevation, kMaxElevation);
    return {fromSpherical(view.focus, place), view.focus};
}

View panBy(const View& view, double dxPixels, double dyPixels, double windowHeight, double fovY)
{
    const Point offset = minus(view.focus, view.camera);
    const double distance = length(offset);
    if (distance <= 0 || windowHeight <= 0)
        return view;
    const Point forward = times(offset, 1 / distance);
    Point right = unit(cross(forward, {0, 1, 0}));
    if (length(right) == 0) // straight down or up: any level direction
        right = {1, 0, 0};
    // Both factors are perpendicular unit vectors, so up has length 1 without another division.
    const Point up = cross(right, forward);
    // The view is 2 * distance * tan(fovY / 2) high at the focus: 200 units at distance 100 and 90
    // degrees, so 0.5 a pixel in a window 400 high.
    const double perPixel = 2 * distance * std::tan(fovY / 2) / windowHeight;
    // The camera goes against the pointer so that the scene goes with it; pixel y grows downwards,
    // hence the opposite signs.
    const Point shift = plus(times(right, -dxPixels * perPixel), times(up, dyPixels * perPixel));
    return {plus(view.camera, shift), plus(view.focus, shift)};
}

View dollyBy(const View& view, double notches)
{
    Spherical place = toSpherical(view);
    if (place.distance <= 0)
        return view;
    // From distance 100, two notches up give 81 and two down about 123.5; a power never reaches
    // zero or changes sign.
    const double wanted = place.distance * std::pow(kDollyPerNotch, notches);
    // Never nearer than the least distance, nor farther than the most; a
    // camera a sketch put nearer or farther only moves back towards them.
    const double nearest = std::min(kMinDistance, place.distance);
    const double farthest = std::max(kMaxDistance, place.distance);
    place.distance = std::clamp(wanted, nearest, farthest);
    return {fromSpherical(view.focus, place), view.focus};
}
} // namespace orbit
