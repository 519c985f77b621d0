#pragma once

#include <OgrePrerequisites.h>

// The entity nearest the camera along the ray through the viewport point
// (0 to 1 from the top left), tested against the triangles of its mesh
// after the engine's query against bounding boxes; null for none. Only
// shown entities count (their own visible flag), drawn by themselves or by
// a batch.
Ogre::Entity* pickEntity(Ogre::SceneManager& scene, const Ogre::Camera& camera, float viewportX,
                         float viewportY);
