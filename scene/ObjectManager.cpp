#include "ObjectManager.h"

#include "EulerAngles.h"
#include "LookAt.h"
#include "Picking.h"
#include "SharedColours.h"
#include "Visibility.h"
#include "platform/Memory.h"

#include <OgreCamera.h>
#include <OgreEntity.h>
#include <OgreLight.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreResourceGroupManager.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreSubEntity.h>
#include <OgreTechnique.h>
#include <OgreViewport.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
// ---- Light ------------------------------------------------------------------
// White ambient light shows the shipped meshes exactly in their baked
// colours (their materials take no diffuse light). A colour set by a script
// needs a light that shows form: one directional key light from over the
// camera's left shoulder (+x is screen left). A coloured material takes a
// small share of the ambient light, so faces turned away are darker, and
// the key light makes up the rest on a face turned straight to it.
const char* const kKeyLight = "KeyLight";
const Ogre::Vector3 kKeyLightDirection(-0.4f, -0.6f, 1.0f); // down, right, into the scene
constexpr float kKeyLightStrength = 1 - kAmbientShare;

// ---- Nodes ------------------------------------------------------------------
bool holdsCamera(const Ogre::SceneNode* node)
{
    for (const Ogre::MovableObject* object : node->getAttachedObjects())
        if (object->getMovableType() == "Camera")
            return true;
    for (const Ogre::Node* child : node->getChildren())
        if (holdsCamera(static_cast<const Ogre::SceneNode*>(child)))
            return true;
    return false;
}

template <typename Visit> void forEachEntity(Ogre::SceneNode* node, Visit&& visit)
{
    for (Ogre::MovableObject* object : node->getAttachedObjects())
        if (object->getMovableType() == "Entity")
            visit(static_cast<Ogre::Entity*>(object));
}

// Named nodes below node, depth first; the light's node has no name.
template <typename Visit> void forEachNamed(const Ogre::Node* node, Visit&& visit)
{
    for (const Ogre::Node* child : node->getChildren())
    {
        if (!child->getName().empty())
            visit(child->getName());
        forEachNamed(child, visit);
    }
}

void reparent(Ogre::SceneNode* node, Ogre::SceneNode* parent)
{
    if (Ogre::Node* old = node->getParent())
        old->removeChild(node);
    parent->addChild(node); // the relative transform stays, so the node moves with its parent
}

// An object costs about 2 KB, and a look at the process's memory a system
// call, a few microseconds: looking every so many calls costs nothing
// measurable, and lets at most a few hundred kilobytes past the limit.
constexpr unsigned kCreatesPerLook = 64;

} // namespace

void placeCameraAtStart(Ogre::SceneNode* node)
{
    node->setScale(Ogre::Vector3::UNIT_SCALE);
    node->setOrientation(Ogre::Quaternion::IDENTITY);
    node->setPosition(0, 0, -100);
    node->lookAt(Ogre::Vector3(0, 0, 0), Ogre::Node::TS_WORLD);
}

// Lua alone may hold a quarter (ScriptManager); the engine and the driver
// get as much again, and the other half stays for the desktop.
std::uint64_t ObjectManager::defaultMemoryLimit()
{
    const std::uint64_t physical = memoryForThisProcess();
    return physical ? physical / 2 : std::uint64_t(2) << 30;
}

ObjectManager::ObjectManager(Ogre::SceneManager* sceneManager, std::uint64_t memoryLimit)
    : mSceneManager(sceneManager), mMemoryLimit(memoryLimit)
{
    mSceneManager->setAmbientLight(Ogre::ColourValue(1, 1, 1, 1));
    if (mSceneManager->hasLight(kKeyLight))
        return; // another manager of this scene made it
    Ogre::Light* light = mSceneManager->createLight(kKeyLight);
    light->setType(Ogre::Light::LT_DIRECTIONAL);
    light->setDiffuseColour(kKeyLightStrength, kKeyLightStrength, kKeyLightStrength);
    light->setSpecularColour(0, 0, 0);
    Ogre::SceneNode* node = mSceneManager->getRootSceneNode()->createChildSceneNode(); // unnamed
    node->attachObject(light);
    node->setDirection(kKeyLightDirection, Ogre::Node::TS_WORLD);
}

Ogre::SceneNode* ObjectManager::findNode(const Ogre::String& nodeName) const
{
    return mNames.get(nodeName);
}

void ObjectManager::update(float /*dt*/) {}

bool ObjectManager::roomForMore()
{
    if (mCreatesUntilLook > 0)
    {
        --mCreatesUntilLook;
        return !mFull;
    }
    mCreatesUntilLook = kCreatesPerLook - 1;
    mFull = processMemory() >= mMemoryLimit;
    return !mFull;
}

void ObjectManager::createObject(const Ogre::String& meshName, const Ogre::String& nodeName)
{
    if (!roomForMore())
        return;
    Ogre::Entity* entity = mSceneManager->createEntity(meshName); // engine-generated name
    Ogre::SceneNode* node = nullptr;
    try
    {
        node = mSceneManager->getRootSceneNode()->createChildSceneNode(
            nodeName, Ogre::Vector3::ZERO, Ogre::Quaternion::IDENTITY);
    }
    catch (...)
    {
        mSceneManager->destroyEntity(entity); // a name in use must not leave an orphan
        throw;
    }
    node->attachObject(entity);
    mBatches.place(entity);
}

void ObjectManager::createGroup(const Ogre::String& nodeName)
{
    if (!roomForMore())
        return;
    mSceneManager->getRootSceneNode()->createChildSceneNode(nodeName, Ogre::Vector3::ZERO,
                                                            Ogre::Quaternion::IDENTITY);
}

void ObjectManager::destroyObject(const Ogre::String& nodeName)
{
    Ogre::SceneNode* node = findNode(nodeName);
    if (holdsCamera(node))
        return; // the view must stay
    destroyAttached(node);
    node->removeAndDestroyAllChildren();
    mSceneManager->destroySceneNode(node);
}

// Destroys what is attached to the node and to every node below it; the
// nodes themselves stay for the caller to remove.
void ObjectManager::destroyAttached(Ogre::SceneNode* node)
{
    for (Ogre::Node* child : node->getChildren())
        destroyAttached(static_cast<Ogre::SceneNode*>(child));
    forEachEntity(node, [this](Ogre::Entity* entity) { mColours.forget(entity); });
    while (node->numAttachedObjects() > 0)
        mSceneManager->destroyMovableObject(node->detachObject(static_cast<unsigned short>(0)));
}

void ObjectManager::setPosition(const Ogre::String& nodeName, const Ogre::Vector3& position)
{
    findNode(nodeName)->setPosition(position);
}

Ogre::Vector3 ObjectManager::getPosition(const Ogre::String& nodeName) const
{
    return findNode(nodeName)->getPosition();
}

void ObjectManager::setOrientation(const Ogre::String& nodeName, Ogre::Degree yaw,
                                   Ogre::Degree pitch, Ogre::Degree roll)
{
    findNode(nodeName)->setOrientation(turnOf(yaw, pitch, roll));
}

Ogre::Vector3 ObjectManager::getOrientation(const Ogre::String& nodeName) const
{
    return yawPitchRoll(findNode(nodeName)->getOrientation());
}

void ObjectManager::setScale(const Ogre::String& nodeName, const Ogre::Vector3& scale)
{
    findNode(nodeName)->setScale(scale);
}

Ogre::Vector3 ObjectManager::getScale(const Ogre::String& nodeName) const
{
    return findNode(nodeName)->getScale();
}

void ObjectManager::lookAt(const Ogre::String& nodeName, const Ogre::Vector3& target)
{
    Ogre::SceneNode* node = findNode(nodeName);
    Ogre::Quaternion turn;
    if (!turnToLookAt(*node, target, turn))
        return;
    node->setOrientation(turn);
    for (const Ogre::MovableObject* attached : node->getAttachedObjects())
        if (attached->getMovableType() == "Camera")
            mCameraFocus = target;
}

void ObjectManager::setVisible(const Ogre::String& nodeName, bool shown)
{
    showTree(*findNode(nodeName), shown, mBatches);
}

bool ObjectManager::isVisible(const Ogre::String& nodeName) const
{
    return isShown(*findNode(nodeName));
}

const Ogre::String* ObjectManager::pick(float x, float y) const
{
    for (const auto& named : mSceneManager->getCameras())
    {
        const Ogre::Camera* camera = named.second;
        const Ogre::Viewport* viewport = camera->getViewport();
        if (!viewport)
            continue; // the camera that draws the window has one
        const float width = float(viewport->getActualWidth());
        const float height = float(viewport->getActualHeight());
        if (!(x >= 0 && y >= 0 && x < width && y < height))
            return nullptr;
        // The pixel's centre, as the viewport's share from its top left.
        const Ogre::Entity* entity =
            pickEntity(*mSceneManager, *camera, (x + 0.5f) / width, (y + 0.5f) / height);
        return entity ? &entity->getParentNode()->getName() : nullptr;
    }
    return nullptr;
}

void ObjectManager::setParent(const Ogre::String& nodeName, const Ogre::String& parentName)
{
    Ogre::SceneNode* node = findNode(nodeName);
    Ogre::SceneNode* parent = findNode(parentName);
    for (const Ogre::Node* above = parent->getParent(); above; above = above->getParent())
        if (above == node)
            return; // a node cannot hang below itself
    if (parent != node)
        reparent(node, parent);
}

void ObjectManager::setParentToRoot(const Ogre::String& nodeName)
{
    Ogre::SceneNode* node = findNode(nodeName);
    Ogre::SceneNode* root = mSceneManager->getRootSceneNode();
    if (node != root)
        reparent(node, root);
}

const Ogre::String* ObjectManager::parentName(const Ogre::String& nodeName) const
{
    const Ogre::Node* parent = findNode(nodeName)->getParent();
    return parent && parent != mSceneManager->getRootSceneNode() ? &parent->getName() : nullptr;
}

bool ObjectManager::hasNode(const Ogre::String& nodeName) const
{
    return mNames.find(nodeName) != nullptr;
}

std::vector<Ogre::String> ObjectManager::meshNames() const
{
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    std::vector<Ogre::String> names;
    for (const Ogre::String& group : groups.getResourceGroups())
    {
        const Ogre::StringVectorPtr found = groups.findResourceNames(group, "*.mesh");
        names.insert(names.end(), found->begin(), found->end());
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

std::size_t ObjectManager::objectCount() const
{
    std::size_t count = 0;
    forEachNamed(mSceneManager->getRootSceneNode(), [&](const Ogre::String&) { ++count; });
    return count;
}

void ObjectManager::objectNames(const Ogre::String** out) const
{
    const Ogre::String** next = out;
    forEachNamed(mSceneManager->getRootSceneNode(),
                 [&](const Ogre::String& name) { *next++ = &name; });
    std::sort(out, next, [](const Ogre::String* a, const Ogre::String* b) { return *a < *b; });
}

bool ObjectManager::setColour(const Ogre::String& nodeName, const Ogre::ColourValue& colour)
{
    Ogre::SceneNode* node = findNode(nodeName);
    if (node->numAttachedObjects() == 0)
        return false; // no material for nothing to wear
    const Ogre::ColourValue given = colour.saturateCopy();
    const Ogre::MaterialPtr material = SharedColours::material(given);
    bool worn = false;
    forEachEntity(node,
                  [&](Ogre::Entity* entity)
                  {
                      mColours.wear(entity, material, &given);
                      mBatches.place(entity);
                      worn = true;
                  });
    if (!mColours.worn(material->getName()))
        Ogre::MaterialManager::getSingleton().remove(material); // the node held no entity
    return worn;
}

ObjectManager::ObjectColour ObjectManager::colourOf(const Ogre::String& nodeName) const
{
    ObjectColour found;
    Ogre::SceneNode* node = findNode(nodeName);
    bool seen = false; // the first entity's: a node of createObject holds one
    forEachEntity(node,
                  [&](const Ogre::Entity* entity)
                  {
                      if (seen || entity->getNumSubEntities() == 0)
                          return;
                      seen = true;
                      if (SharedColours::given(entity, found.colour))
                      {
                          found.kind = ObjectColour::kColour;
                          return;
                      }
                      found.kind = ObjectColour::kMaterial;
                      const Ogre::MaterialPtr& material = entity->getSubEntity(0)->getMaterial();
                      found.material = material ? material->getName() : "none";
                  });
    return found;
}

void ObjectManager::setMaterial(const Ogre::String& nodeName, const Ogre::String& materialName)
{
    Ogre::SceneNode* node = findNode(nodeName);
    const Ogre::MaterialPtr material =
        Ogre::MaterialManager::getSingleton().getByName(materialName);
    if (!material)
        OGRE_EXCEPT(Ogre::Exception::ERR_ITEM_NOT_FOUND, "no material " + materialName,
                    "ObjectManager::setMaterial");
    material->load();
    // A material of the script's own may need the object's own transform
    // (a vertex program, a texture projected from it): the entity draws it.
    forEachEntity(node,
                  [&](Ogre::Entity* entity)
                  {
                      mColours.wear(entity, material);
                      mBatches.place(entity, false);
                  });
}

void ObjectManager::setBackground(const Ogre::ColourValue& colour)
{
    for (const auto& camera : mSceneManager->getCameras())
        if (Ogre::Viewport* viewport = camera.second->getViewport())
            viewport->setBackgroundColour(colour.saturateCopy());
}

void ObjectManager::reset()
{
    Ogre::SceneNode* root = mSceneManager->getRootSceneNode();
    std::vector<Ogre::SceneNode*> cameraNodes;
    for (const auto& camera : mSceneManager->getCameras())
        if (Ogre::SceneNode* node = camera.second->getParentSceneNode())
        {
            if (node->getParent() != root)
                reparent(node, root);
            cameraNodes.push_back(node);
        }
    const Ogre::SceneNode* lightNode =
        mSceneManager->hasLight(kKeyLight)
            ? mSceneManager->getLight(kKeyLight)->getParentSceneNode()
            : nullptr;
    const std::vector<Ogre::Node*> children = root->getChildren(); // a copy: removing changes it
    for (Ogre::Node* child : children)
    {
        auto* node = static_cast<Ogre::SceneNode*>(child);
        if (node == lightNode)
            continue;
        const bool camera =
            std::find(cameraNodes.begin(), cameraNodes.end(), node) != cameraNodes.end();
        if (camera) // only what was hung on it goes
            for (Ogre::Node* below : node->getChildren())
                destroyAttached(static_cast<Ogre::SceneNode*>(below));
        else
            destroyAttached(node);
        node->removeAndDestroyAllChildren();
        if (!camera)
            mSceneManager->destroySceneNode(node);
    }
    for (Ogre::SceneNode* node : cameraNodes)
    {
        placeCameraAtStart(node);
        showTree(*node, true, mBatches); // nothing stays hidden
    }
    mCameraFocus = Ogre::Vector3::ZERO; // where the camera looks from its start
    setBackground(Ogre::ColourValue::Black);
}
