#pragma once

#include <OgreMaterial.h>
#include <OgreMatrix4.h>
#include <OgreMesh.h>
#include <OgreMovableObject.h>
#include <OgrePrerequisites.h>
#include <OgreSimpleRenderable.h>

#include <cstddef>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

class Batch;
// What a batch draws: one sub-mesh in one material.
using BatchKey = std::pair<const Ogre::SubMesh*, const Ogre::Material*>;

// The objects' entities drawn in few calls: every entity whose mesh and
// material allow it is hidden, and the triangles of each of its sub-meshes
// are drawn, placed in the world, in one buffer per sub-mesh and material
// together with every other entity's of the same pair. The entity stays on
// its node as the scene's object (what pick, the getters and destroyObject
// know); a batch only draws it. A batch finds the entities that moved from
// the engine's own notice (their node's transform was derived again) and
// transforms only their vertices again before the next frame is drawn.
//
// What a batch cannot draw as the entity would (a skeleton, vertex
// animation, levels of detail, a transparent material, a material with a
// vertex program, a mesh other than indexed triangle lists) stays a plain
// entity, as does one whose material a script set.
class Batches
{
public:
    explicit Batches(Ogre::SceneManager* scene) : mScene(scene) {}
    ~Batches(); // every entity drawn by itself again
    Batches(const Batches&) = delete;
    Batches& operator=(const Batches&) = delete;

    // Draws the entity in the batches of its sub-meshes' materials from now
    // on, if they can draw it; otherwise (or for false) by itself.
    void place(Ogre::Entity* entity, bool batched = true);
    // Whether a batch draws the entity (it is hidden itself).
    bool holds(const Ogre::Entity* entity) const;

    // What the batches draw, for tests: per batch, its mesh and material and
    // the entities in it, in the order they are drawn.
    struct Contents
    {
        Ogre::String mesh, material;
        std::vector<const Ogre::Entity*> entities;
    };
    std::vector<Contents> contents() const;

    // One place of an entity: the batch and the slot in it.
    struct Place
    {
        Batch* batch;
        std::size_t slot;
    };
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
        std::vector<Place> places; // one a sub-entity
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

// One sub-mesh's triangles in one material, once for every entity in the
// batch, in one vertex buffer and one index buffer; hung on the scene's
// root node, so its world is the world.
class Batch : public Ogre::SimpleRenderable
{
public:
    // Whether a batch can draw the sub-mesh in that material as the entity
    // draws it.
    static bool canDraw(const Ogre::Mesh& mesh, const Ogre::SubMesh& sub,
                        const Ogre::MaterialPtr& material);

    Batch(const Ogre::MeshPtr& mesh, const Ogre::SubMesh& sub, const Ogre::MaterialPtr& material);
    ~Batch() override;

    std::size_t add(Batches::Member* member, std::size_t place); // the slot
    // Empties the slot: the last slot's entity moves into it.
    void remove(std::size_t slot);
    void moved(std::size_t slot);
    std::size_t size() const { return mSlots.size(); }
    const Ogre::Entity* entity(std::size_t slot) const { return mSlots[slot].member->entity; }
    const Ogre::String& meshName() const { return mMesh->getName(); }
    const BatchKey& key() const { return mKey; }

    Ogre::Real getSquaredViewDepth(const Ogre::Camera*) const override { return 0; }
    Ogre::Real getBoundingRadius() const override { return 0; }
    void _updateRenderQueue(Ogre::RenderQueue* queue) override;
    const Ogre::String& getMovableType() const override;

private:
    struct Slot
    {
        Batches::Member* member;
        std::size_t place;    // which of the member's places this slot is
        bool stale;           // its vertices wait to be placed again
        signed char mirrored; // how its triangles are written: 1 turned round, -1 not yet
    };
    void grow(std::size_t capacity);
    // The slot's vertices, placed in the world, written to out.
    void placeVertices(std::size_t slot, unsigned char* out);
    void upload();

    BatchKey mKey;
    Ogre::MeshPtr mMesh;                // kept loaded while the batch draws it
    std::vector<unsigned char> mSource; // the sub-mesh's vertices, in the batch's layout
    std::vector<Ogre::uint32> mIndices; // the sub-mesh's triangles
    std::size_t mVertexCount = 0;       // a slot's
    std::size_t mStride = 0;
    std::size_t mPositionOffset = 0;
    std::vector<std::size_t> mNormals;   // offsets of the normals to turn: those the material reads
    std::vector<unsigned char> mScratch; // one slot's vertices, on their way to the driver
    std::vector<Ogre::uint32> mPlacedIndices;                   // every slot's triangles
    std::size_t mIndicesFrom = std::size_t(-1), mIndicesTo = 0; // slots whose triangles changed
    std::vector<Slot> mSlots;
    std::vector<std::size_t> mStale; // slots to place again before the next frame
    std::size_t mCapacity = 0;       // slots the hardware buffers hold
    bool mAllStale = false;          // the whole buffer to upload
    std::unique_ptr<Ogre::VertexData> mVertexData;
    std::unique_ptr<Ogre::IndexData> mIndexData;
};
