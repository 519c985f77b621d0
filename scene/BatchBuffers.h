#pragma once

#include <OgreMaterial.h>
#include <OgreMatrix4.h>
#include <OgreMesh.h>
#include <OgrePrerequisites.h>
#include <OgreSimpleRenderable.h>

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

// What a batch draws: one sub-mesh in one material.
using BatchKey = std::pair<const Ogre::SubMesh*, const Ogre::Material*>;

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

    // The entity's slot; the batch keeps *recordedAt equal to it while
    // other slots are removed, until the slot itself is.
    std::size_t add(const Ogre::Entity* entity, std::size_t* recordedAt);
    // Empties the slot: the last slot's entity moves into it.
    void remove(std::size_t slot);
    void moved(std::size_t slot);
    std::size_t size() const { return mSlots.size(); }
    const Ogre::Entity* entity(std::size_t slot) const { return mSlots[slot].entity; }
    const Ogre::String& meshName() const { return mMesh->getName(); }
    const BatchKey& key() const { return mKey; }

    Ogre::Real getSquaredViewDepth(const Ogre::Camera*) const override { return 0; }
    Ogre::Real getBoundingRadius() const override { return 0; }
    void _updateRenderQueue(Ogre::RenderQueue* queue) override;
    const Ogre::String& getMovableType() const override;

private:
    struct Slot
    {
        const Ogre::Entity* entity;
        std::size_t* recordedAt; // where its owner keeps the slot's number
        bool stale;              // its vertices wait to be placed again
        signed char mirrored;    // how its triangles are written: 1 turned round, -1 not yet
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
