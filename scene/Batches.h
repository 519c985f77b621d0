#pragma once

#include "BatchBuffers.h"

#include <OgreMovableObject.h>
#include <OgrePrerequisites.h>

#include <cstddef>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

// The objects' entities drawn in few calls: the triangles of each sub-mesh
// of every entity whose mesh and material allow it are drawn, placed in the
// world, in one buffer per sub-mesh and material (a Batch, BatchBuffers.h)
// together with every other entity's of the same pair. The entity stays on
// its node as the scene's object (what pick, the getters and destroyObject
// know); a batch only draws it. A batch finds the entities that moved from
// the engine's own notice (their node's transform was derived again) and
// transforms only their vertices again before the next frame is drawn.
//
// Two states, kept apart: the entity's own visible flag is the object's
// shown or hidden (setVisible, pick and the scene's walk read it, and the
// batches never write it), and a batch that draws an entity keeps the
// engine from drawing it a second time by its visibility flags, which are
// 0 while it is in a batch (the engine draws an object only where they
// meet the viewport's mask). A hidden entity is in no batch: it waits, a
// member without places, and joins its batches again when shown.
//
// What a batch cannot draw as the entity would (a skeleton, vertex
// animation, levels of detail, a transparent material, a material with a
// vertex program, a mesh other than indexed triangle lists) stays a plain
// entity, as does one whose material a script set.
class Batches
{
public:
    explicit Batches(Ogre::SceneManager* scene);
    ~Batches(); // every entity drawn by itself again
    Batches(const Batches&) = delete;
    Batches& operator=(const Batches&) = delete;

    // Draws the entity in the batches of its sub-meshes' materials from now
    // on, if they can draw it; otherwise (or for false) by itself. A hidden
    // entity is drawn by neither until it is shown.
    void place(Ogre::Entity* entity, bool batched = true);
    // After the entity's visible flag changed: a batched entity leaves its
    // batches when hidden and joins them again when shown.
    void visibilityChanged(Ogre::Entity* entity);
    // Whether a batch draws the entity (the engine then leaves it out).
    bool holds(const Ogre::Entity* entity) const;

    // What the batches draw, for tests: per batch, its mesh and material and
    // the entities in it, in the order they are drawn.
    struct Contents
    {
        Ogre::String mesh, material;
        std::vector<const Ogre::Entity*> entities;
    };
    std::vector<Contents> contents() const;

    // One place of an entity: the batch and the slot in it (kept by the
    // batch as slots move).
    struct Place
    {
        Batch* batch;
        std::size_t slot;
    };
    static constexpr std::size_t kNoSlot = std::size_t(-1); // a place whose add failed
    // An entity the batches draw, and its listener: the engine tells it
    // when the entity moves, is taken off its node or destroyed, so a frame
    // of many moves looks nothing up.
    struct Member : Ogre::MovableObject::Listener
    {
        Member(Batches* owner, Ogre::Entity* entity) : owner(owner), entity(entity) {}
        Member(const Member&) = delete;
        Member& operator=(const Member&) = delete;
        void objectDestroyed(Ogre::MovableObject* object) override;
        void objectDetached(Ogre::MovableObject* object) override;
        void objectMoved(Ogre::MovableObject* object) override;

        Batches* owner;
        Ogre::Entity* entity;
        std::vector<Place> places; // one a sub-entity; none while the entity is hidden
    };

private:
    using Members = std::unordered_map<const Ogre::MovableObject*, Member>;
    Batch* batchFor(const BatchKey& key); // null for none
    // Takes the entity out of every batch; the entity itself is left alone.
    void leave(Members::iterator member);
    Ogre::SceneManager* mScene; // not owned
    Members mMembers;
    std::map<BatchKey, std::unique_ptr<Batch>> mBatches;
    std::vector<BatchKey> mWanted; // place's own, for each sub-entity
    Batch* mLast = nullptr;        // the batch batchFor found last
};
