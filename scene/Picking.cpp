/*
 * Finds the entity under a viewport point in two stages: the engine's ray query yields the objects
 * whose boxes the ray meets, and the triangles of each candidate's mesh then decide. pickEntity
 * brings the transforms up to date, casts the ray and keeps the smallest hit, while the two
 * nearestTriangle functions go from entity to submesh to index and vertex buffers. Both stages
 * measure along the same world-space ray, so box and triangle distances compare directly.
 */
#include "Picking.h"

#include <OgreCamera.h>
#include <OgreEntity.h>
#include <OgreMesh.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreSceneQuery.h>
#include <OgreSubMesh.h>

#include <cstdint>
#include <limits>
#include <memory>

namespace
{
// Infinity is greater than any finite distance, so the first real hit replaces it with no separate
// flag.
constexpr float kNoHit = std::numeric_limits<float>::infinity();

// The nearest distance along the ray at which it meets a triangle of the
// vertex and index data, placed by the transform; kNoHit for none. Only
// triangle lists are read: every mesh the program ships is one.
float nearestTriangle(const Ogre::Ray& ray, const Ogre::VertexData& vertices,
                      const Ogre::IndexData& indices, Ogre::RenderOperation::OperationType type,
                      const Ogre::Affine3& transform)
{
    const Ogre::VertexElement* position =
        vertices.vertexDeclaration->findElementBySemantic(Ogre::VES_POSITION);
    if (type != Ogre::RenderOperation::OT_TRIANGLE_LIST || !position || !indices.indexBuffer)
        return kNoHit;
    // A vertex declaration may spread its elements over several buffers; this is the one that
    // holds the positions.
    const Ogre::HardwareVertexBufferSharedPtr vertexBuffer =
        vertices.vertexBufferBinding->getBuffer(position->getSource());
    const Ogre::HardwareIndexBufferSharedPtr indexBuffer = indices.indexBuffer;
    // The guards unlock both buffers on every way out of the function, so the pointers taken from
    // them must not outlive it.
    Ogre::HardwareBufferLockGuard vertexLock(vertexBuffer, Ogre::HardwareBuffer::HBL_READ_ONLY);
    Ogre::HardwareBufferLockGuard indexLock(indexBuffer, Ogre::HardwareBuffer::HBL_READ_ONLY);
    const auto* vertexBytes = static_cast<const unsigned char*>(vertexLock.pData);
    const bool wide = indexBuffer->getType() == Ogre::HardwareIndexBuffer::IT_32BIT;
    const auto* indexBytes = static_cast<const unsigned char*>(indexLock.pData);
    const std::size_t stride = vertexBuffer->getVertexSize();
    const std::size_t count = vertices.vertexCount;

    // Reads one corner and places it in world space. valid is only ever cleared here, so one index
    // out of range marks the whole triangle and the corners after it return without touching the
    // vertex buffer.
    auto corner = [&](std::size_t i, bool& valid)
    {
        std::uint32_t index = 0;
        // indexStart counts indices, not bytes, so it is added before the pointer of the right
        // width is subscripted.
        const std::size_t at = indices.indexStart + i;
        if (wide)
            index = reinterpret_cast<const std::uint32_t*>(indexBytes)[at];
        else
            index = reinterpret_cast<const std::uint16_t*>(indexBytes)[at];
        valid = valid && index >= vertices.vertexStart && index - vertices.vertexStart < count;
        if (!valid)
            return Ogre::Vector3::ZERO;
        float* xyz = nullptr;
        position->baseVertexPointerToElement(
            const_cast<unsigned char*>(vertexBytes) + std::size_t(index) * stride, &xyz);
        return transform * Ogre::Vector3(xyz[0], xyz[1], xyz[2]);
    };

    float nearest = kNoHit;
    // Stops at the last whole triangle: 8 indices give i = 0 and 3, and the two left over are
    // ignored. The sum on the left also keeps an unsigned count below 2 from wrapping.
    for (std::size_t i = 0; i + 2 < indices.indexCount; i += 3)
    {
        bool valid = true;
        const Ogre::Vector3 a = corner(i, valid), b = corner(i + 1, valid),
                            c = corner(i + 2, valid);
        if (!valid)
            continue;
        // The two flags accept both faces, so a triangle is hit whichever way it is wound, also
        // under a mirroring scale.
        const std::pair<bool, Ogre::Real> hit = Ogre::Math::intersects(ray, a, b, c, true, true);
        if (hit.first && hit.second >= 0 && hit.second < nearest)
            nearest = hit.second;
    }
    return nearest;
}

float nearestTriangle(const Ogre::Ray& ray, const Ogre::Entity& entity)
{
    const Ogre::MeshPtr& mesh = entity.getMesh();
    // Needs a parent node, which pickEntity checks for before it calls.
    const Ogre::Affine3& transform = entity.getParentNode()->_getFullTransform();
    float nearest = kNoHit;
    for (const Ogre::SubMesh* sub : mesh->getSubMeshes())
    {
        // A submesh draws either from the vertices shared by the whole mesh or from its own.
        const Ogre::VertexData* vertices =
            sub->useSharedVertices ? mesh->sharedVertexData : sub->vertexData;
        if (!vertices || !sub->indexData)
            continue;
        const float hit =
            nearestTriangle(ray, *vertices, *sub->indexData, sub->operationType, transform);
        if (hit < nearest)
            nearest = hit;
    }
    return nearest;
}

// The scene made the query and must destroy it; as a deleter this also happens when an exception
// leaves pickEntity.
struct QueryDeleter
{
    Ogre::SceneManager* scene;
    void operator()(Ogre::RaySceneQuery* query) const { scene->destroyQuery(query); }
};
} // namespace

Ogre::Entity* pickEntity(Ogre::SceneManager& scene, const Ogre::Camera& camera, float viewportX,
                         float viewportY)
{
    // The places and boxes as they are now, with what this frame's lines
    // made or moved, not as the last frame drawn them.
    scene.getRootSceneNode()->_update(true, false);
    const Ogre::Ray ray = camera.getCameraToViewportRay(viewportX, viewportY);
    std::unique_ptr<Ogre::RaySceneQuery, QueryDeleter> query(scene.createRayQuery(ray),
                                                             QueryDeleter{&scene});
    // The early break in the loop depends on this order.
    query->setSortByDistance(true);
    Ogre::Entity* nearest = nullptr;
    float nearestDistance = kNoHit;
    for (const Ogre::RaySceneQueryResultEntry& entry : query->execute())
    {
        // With boxes at 5, 8 and 12 and a triangle hit at 9 in the first, the box at 8 is still
        // tested, as its triangles may be nearer, and the one at 12 ends the search.
        if (entry.distance > nearestDistance)
            break; // sorted by the boxes' distance: no nearer triangle can follow
        // The query also returns objects that are not entities; the cast gives null for those.
        auto* entity = dynamic_cast<Ogre::Entity*>(entry.movable);
        if (!entity || !entity->getParentNode())
            continue;
        if (!entity->getVisible()) // hidden: a batch that drew it draws it no more either
            continue;
        const float hit = nearestTriangle(ray, *entity);
        // A miss is infinite and never less, so if every candidate is missed the result stays
        // null. On a tie the earlier entity stays.
        if (hit < nearestDistance)
        {
            nearestDistance = hit;
            nearest = entity;
        }
    }
    return nearest;
}
