#pragma once

#include <OgrePrerequisites.h>

class Batches;

// The entity nearest the camera along the ray through the viewport point
// (0 to 1 from the top left), tested against the triangles of its mesh
// after the engine's query against bounding boxes; null for none. Only
// visible entities count, and those the batches draw for them.
Ogre::Entity* pickEntity(Ogre::SceneManager& scene, const Ogre::Camera& camera, float viewportX,
                         float viewportY, const Batches* batches = nullptr);
