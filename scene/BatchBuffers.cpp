#include "BatchBuffers.h"

#include <OgreEntity.h>
#include <OgreHardwareBufferManager.h>
#include <OgreNode.h>
#include <OgrePass.h>
#include <OgreRenderQueue.h>
#include <OgreSubEntity.h>
#include <OgreSubMesh.h>
#include <OgreTechnique.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace
{
const Ogre::VertexData* verticesOf(const Ogre::Mesh& mesh, const Ogre::SubMesh& sub)
{
    return sub.useSharedVertices ? mesh.sharedVertexData : sub.vertexData;
}

// Whether the vertex element is one a batch can carry: positions and
// normals as three floats (tangents and binormals are left out: only
// vertex programs read them, and a batch draws without one); anything that
// needs a skeleton cannot be.
bool carried(const Ogre::VertexElement& element)
{
    switch (element.getSemantic())
    {
    case Ogre::VES_POSITION:
    case Ogre::VES_NORMAL:
        return element.getType() == Ogre::VET_FLOAT3;
    case Ogre::VES_BLEND_WEIGHTS:
    case Ogre::VES_BLEND_INDICES:
        return false;
    default:
        return true;
    }
}

void transformPoint(const Ogre::Affine3& m, unsigned char* at)
{
    float v[3];
    std::memcpy(v, at, sizeof v);
    const Ogre::Vector3 p = m * Ogre::Vector3(v[0], v[1], v[2]);
    std::memcpy(at, p.ptr(), sizeof v);
}

void turnNormal(const Ogre::Matrix3& m, unsigned char* at)
{
    float v[3];
    std::memcpy(v, at, sizeof v);
    Ogre::Vector3 d = m * Ogre::Vector3(v[0], v[1], v[2]);
    d.normalise(); // a zero vector stays zero
    std::memcpy(at, d.ptr(), sizeof v);
}

// Whether drawing in the material reads the vertices' normals. The batches
// draw in the fixed pipeline only (no vertex programs), where a normal
// counts for lighting with a diffuse or specular colour, and for texture
// coordinates made from the normal; a material that lights by ambient
// alone, as the shipped meshes' do, draws the same whatever the normals
// say. Tangents and binormals are read by vertex programs alone.
bool readsNormals(const Ogre::Material& material)
{
    for (const Ogre::Technique* technique : material.getTechniques())
        for (const Ogre::Pass* pass : technique->getPasses())
        {
            const auto dark = [](const Ogre::ColourValue& c)
            { return c.r == 0 && c.g == 0 && c.b == 0; };
            const Ogre::TrackVertexColourType tracked = pass->getVertexColourTracking();
            if (pass->getLightingEnabled() &&
                (!dark(pass->getDiffuse()) || !dark(pass->getSpecular()) ||
                 (tracked & (Ogre::TVC_DIFFUSE | Ogre::TVC_SPECULAR)) != 0))
                return true;
            for (const Ogre::TextureUnitState* unit : pass->getTextureUnitStates())
                if (unit->getEffects().count(Ogre::TextureUnitState::ET_ENVIRONMENT_MAP))
                    return true;
        }
    return false;
}

// Room for one more element, grown as push_back grows it, so that the
// push_back that follows cannot fail.
template <typename T> void roomForOne(std::vector<T>& v)
{
    if (v.size() == v.capacity())
        v.reserve(v.size() * 2 + 4);
}
} // namespace

// ---- Batch -----------------------------------------------------------------

bool Batch::canDraw(const Ogre::Mesh& mesh, const Ogre::SubMesh& sub,
                    const Ogre::MaterialPtr& material)
{
    if (mesh.hasSkeleton() || mesh.hasVertexAnimation() || mesh.getNumLodLevels() > 1)
        return false;
    if (sub.operationType != Ogre::RenderOperation::OT_TRIANGLE_LIST || !sub.indexData ||
        !sub.indexData->indexBuffer || sub.indexData->indexCount == 0)
        return false;
    const Ogre::VertexData* vertices = verticesOf(mesh, sub);
    if (!vertices || vertices->vertexCount == 0 ||
        !vertices->vertexDeclaration->findElementBySemantic(Ogre::VES_POSITION))
        return false;
    for (const Ogre::VertexElement& element : vertices->vertexDeclaration->getElements())
        if (!carried(element))
            return false;
    // The batch's world is the world: a vertex program would see no
    // object's transform, and transparent triangles must be sorted by depth.
    if (material->isTransparent())
        return false;
    for (const Ogre::Technique* technique : material->getTechniques())
    {
        if (technique->getLodIndex() != 0)
            return false;
        for (const Ogre::Pass* pass : technique->getPasses())
            if (pass->hasVertexProgram() || pass->hasGeometryProgram() ||
                pass->hasTessellationHullProgram() || pass->hasTessellationDomainProgram())
                return false;
    }
    return true;
}

Batch::Batch(const Ogre::MeshPtr& mesh, const Ogre::SubMesh& sub, const Ogre::MaterialPtr& material)
    : mKey(&sub, material.get()), mMesh(mesh)
{
    setMaterial(material);
    mBox.setInfinite(); // what it draws moves without it: the camera never leaves it out
    const Ogre::VertexData* vertices = verticesOf(*mesh, sub);
    mVertexCount = vertices->vertexCount;

    // One buffer holds the elements the fixed pipeline reads, in the mesh's
    // order: normals only where the material reads them, no tangents.
    const bool normalsRead = readsNormals(*material);
    mVertexData = std::make_unique<Ogre::VertexData>();
    Ogre::VertexDeclaration* declaration = mVertexData->vertexDeclaration;
    std::vector<std::pair<const Ogre::VertexElement*, std::size_t>>
        from; // element, its offset here
    for (const Ogre::VertexElement& element : vertices->vertexDeclaration->getElements())
    {
        const Ogre::VertexElementSemantic semantic = element.getSemantic();
        // What nothing reads is not carried: the vertices stay as small as
        // the limit's, for the driver to fetch.
        if ((semantic == Ogre::VES_NORMAL && !normalsRead) || semantic == Ogre::VES_TANGENT ||
            semantic == Ogre::VES_BINORMAL)
            continue;
        declaration->addElement(0, mStride, element.getType(), semantic, element.getIndex());
        from.emplace_back(&element, mStride);
        if (semantic == Ogre::VES_POSITION && element.getIndex() == 0)
            mPositionOffset = mStride;
        else if (semantic == Ogre::VES_NORMAL)
            mNormals.push_back(mStride);
        mStride += element.getSize();
    }

    mSource.resize(mVertexCount * mStride);
    std::map<unsigned short, const unsigned char*> locked;
    std::vector<std::unique_ptr<Ogre::HardwareBufferLockGuard>> locks;
    for (const auto& [element, offset] : from)
    {
        const unsigned short source = element->getSource();
        const Ogre::HardwareVertexBufferSharedPtr& buffer =
            vertices->vertexBufferBinding->getBuffer(source);
        if (!locked.count(source))
        {
            locks.push_back(std::make_unique<Ogre::HardwareBufferLockGuard>(
                buffer, Ogre::HardwareBuffer::HBL_READ_ONLY));
            locked[source] = static_cast<const unsigned char*>(locks.back()->pData);
        }
        const std::size_t size = element->getSize(), vertexSize = buffer->getVertexSize();
        for (std::size_t v = 0; v < mVertexCount; ++v)
            std::memcpy(&mSource[v * mStride + offset],
                        locked[source] + (vertices->vertexStart + v) * vertexSize +
                            element->getOffset(),
                        size);
    }
    locks.clear();

    const Ogre::IndexData& indices = *sub.indexData;
    Ogre::HardwareBufferLockGuard lock(indices.indexBuffer, Ogre::HardwareBuffer::HBL_READ_ONLY);
    const bool wide = indices.indexBuffer->getType() == Ogre::HardwareIndexBuffer::IT_32BIT;
    for (std::size_t i = 0; i < indices.indexCount; ++i)
    {
        const std::size_t at = indices.indexStart + i;
        mIndices.push_back(wide ? static_cast<const Ogre::uint32*>(lock.pData)[at]
                                : static_cast<const Ogre::uint16*>(lock.pData)[at]);
    }
    mIndices.resize(mIndices.size() / 3 * 3);
    for (Ogre::uint32& index : mIndices)
        if (index >= mVertexCount)
            index = 0; // a mesh that points past its vertices draws a degenerate triangle there

    mIndexData = std::make_unique<Ogre::IndexData>();
    mRenderOp.operationType = Ogre::RenderOperation::OT_TRIANGLE_LIST;
    mRenderOp.useIndexes = true;
    mRenderOp.vertexData = mVertexData.get();
    mRenderOp.indexData = mIndexData.get();
}

Batch::~Batch()
{
    mRenderOp.vertexData = nullptr;
    mRenderOp.indexData = nullptr;
}

const Ogre::String& Batch::getMovableType() const
{
    static const Ogre::String type = "VellicorBatch";
    return type;
}

std::size_t Batch::add(const Ogre::Entity* entity, std::size_t* recordedAt)
{
    // Everything that may fail comes first: a slot is added whole or not at all.
    const std::size_t slot = mSlots.size();
    if (slot == mCapacity)
        grow(std::max<std::size_t>(4, mCapacity * 2));
    roomForOne(mSlots);
    roomForOne(mStale);
    // The memory is taken (and touched) now, with the object, so that the
    // scene's memory ceiling counts it before the next createObject.
    mPlacedIndices.resize((slot + 1) * mIndices.size());
    mSlots.push_back(Slot{entity, recordedAt, true, -1});
    mStale.push_back(slot);
    return slot;
}

void Batch::remove(std::size_t slot)
{
    const std::size_t last = mSlots.size() - 1;
    if (slot != last)
    {
        mSlots[slot] = mSlots[last];
        Slot& moved = mSlots[slot];
        *moved.recordedAt = slot;
        moved.mirrored = -1; // its triangles are written again, for its new vertices
        if (!moved.stale)
        {
            moved.stale = true;
            mStale.push_back(slot);
        }
    }
    mSlots.pop_back();
}

void Batch::moved(std::size_t slot)
{
    Slot& s = mSlots[slot];
    if (s.stale)
        return;
    s.stale = true;
    mStale.push_back(slot);
}

// Room for capacity slots in new hardware buffers; everything is written
// to them before the next frame.
void Batch::grow(std::size_t capacity)
{
    Ogre::HardwareBufferManager& buffers = Ogre::HardwareBufferManager::getSingleton();
    const Ogre::HardwareVertexBufferSharedPtr vertexBuffer = buffers.createVertexBuffer(
        mStride, capacity * mVertexCount, Ogre::HardwareBuffer::HBU_DYNAMIC_WRITE_ONLY);
    mVertexData->vertexBufferBinding->setBinding(0, vertexBuffer);
    mIndexData->indexBuffer =
        buffers.createIndexBuffer(Ogre::HardwareIndexBuffer::IT_32BIT, capacity * mIndices.size(),
                                  Ogre::HardwareBuffer::HBU_DYNAMIC_WRITE_ONLY);
    // The driver's memory is touched now, as the slots' own is in add.
    for (Ogre::HardwareBuffer* buffer :
         {static_cast<Ogre::HardwareBuffer*>(vertexBuffer.get()),
          static_cast<Ogre::HardwareBuffer*>(mIndexData->indexBuffer.get())})
    {
        Ogre::HardwareBufferLockGuard lock(buffer, Ogre::HardwareBuffer::HBL_DISCARD);
        std::memset(lock.pData, 0, buffer->getSizeInBytes());
    }
    mCapacity = capacity;
    mAllStale = true;
}

// The slot's vertices placed in the world by its entity's node, and its
// triangles turned round where that transform mirrors them, as the engine
// does for an entity.
void Batch::placeVertices(std::size_t slot, unsigned char* out)
{
    Slot& s = mSlots[slot];
    const Ogre::Node* node = s.entity->getParentNode();
    const Ogre::Affine3& world = node ? node->_getFullTransform() : Ogre::Affine3::IDENTITY;
    const Ogre::Matrix3 linear = world.linear();
    std::memcpy(out, mSource.data(), mVertexCount * mStride);
    unsigned char* const end = out + mVertexCount * mStride;
    if (mNormals.empty())
        for (unsigned char* vertex = out; vertex != end; vertex += mStride)
            transformPoint(world, vertex + mPositionOffset);
    else
    {
        const Ogre::Matrix3 normals = linear.Inverse().Transpose();
        for (unsigned char* vertex = out; vertex != end; vertex += mStride)
        {
            transformPoint(world, vertex + mPositionOffset);
            for (std::size_t offset : mNormals)
                turnNormal(normals, vertex + offset);
        }
    }
    const signed char mirrored = linear.Determinant() < 0 ? 1 : 0;
    if (mirrored == s.mirrored)
        return;
    s.mirrored = mirrored;
    Ogre::uint32* index = &mPlacedIndices[slot * mIndices.size()];
    const auto first = Ogre::uint32(slot * mVertexCount);
    for (std::size_t i = 0; i < mIndices.size(); i += 3)
    {
        index[i] = first + mIndices[i];
        index[i + 1] = first + mIndices[mirrored ? i + 2 : i + 1];
        index[i + 2] = first + mIndices[mirrored ? i + 1 : i + 2];
    }
    mIndicesFrom = std::min(mIndicesFrom, slot);
    mIndicesTo = std::max(mIndicesTo, slot + 1);
}

// The stale slots' vertices placed again and handed to the driver (all of
// them after the buffers grew), and the triangles that changed.
void Batch::upload()
{
    mPlacedIndices.resize(mSlots.size() * mIndices.size()); // smaller after removals
    const std::size_t slotBytes = mVertexCount * mStride;
    const std::size_t slotIndices = mIndices.size();
    std::size_t stale = 0; // at most: a slot may be in the list twice
    for (std::size_t slot : mStale)
        stale += slot < mSlots.size() && mSlots[slot].stale;
    Ogre::HardwareVertexBuffer& vertices = *mVertexData->vertexBufferBinding->getBuffer(0);
    // Placing a cube's vertices costs a few times less than handing the
    // driver one slot: past an eighth of the batch, all of it is placed
    // again, straight into a fresh buffer the driver gives, and the one the
    // last frame drew from is the driver's to drop.
    if (!mSlots.empty() && (mAllStale || stale * 8 >= mSlots.size()))
    {
        Ogre::HardwareBufferLockGuard lock(&vertices, 0, mSlots.size() * slotBytes,
                                           Ogre::HardwareBuffer::HBL_DISCARD);
        auto* out = static_cast<unsigned char*>(lock.pData);
        for (std::size_t slot = 0; slot < mSlots.size(); ++slot)
        {
            placeVertices(slot, out + slot * slotBytes);
            mSlots[slot].stale = false;
        }
    }
    else
        for (std::size_t slot : mStale)
            if (slot < mSlots.size() && mSlots[slot].stale)
            {
                mScratch.resize(slotBytes);
                placeVertices(slot, mScratch.data());
                vertices.writeData(slot * slotBytes, slotBytes, mScratch.data(), false);
                mSlots[slot].stale = false;
            }
    mStale.clear();
    if (mAllStale)
    {
        mIndicesFrom = 0;
        mIndicesTo = mSlots.size();
        mAllStale = false;
    }
    if (mIndicesFrom < mIndicesTo)
        mIndexData->indexBuffer->writeData(mIndicesFrom * slotIndices * sizeof(Ogre::uint32),
                                           (mIndicesTo - mIndicesFrom) * slotIndices *
                                               sizeof(Ogre::uint32),
                                           &mPlacedIndices[mIndicesFrom * slotIndices],
                                           mIndicesFrom == 0 && mIndicesTo == mSlots.size());
    mIndicesFrom = std::numeric_limits<std::size_t>::max();
    mIndicesTo = 0;
    mVertexData->vertexStart = 0;
    mVertexData->vertexCount = mSlots.size() * mVertexCount;
    mIndexData->indexStart = 0;
    mIndexData->indexCount = mSlots.size() * slotIndices;
}

void Batch::_updateRenderQueue(Ogre::RenderQueue* queue)
{
    upload();
    if (!mSlots.empty())
        Ogre::SimpleRenderable::_updateRenderQueue(queue);
}
