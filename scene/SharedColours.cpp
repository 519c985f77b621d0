/*
 * Keeps one material for each 8-bit colour and counts the entities wearing it, so that the last to
 * let go removes it. The material's name, built from the colour, ties the parts together: material
 * looks it up or creates it, wear counts it, and forget discounts it. An entity's first sub-entity
 * stands for all of them, since wear sets one material on the whole entity.
 */
#include "SharedColours.h"

#include <OgreEntity.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreResourceGroupManager.h>
#include <OgreSubEntity.h>
#include <OgreTechnique.h>

#include <cmath>
#include <cstdio>

namespace
{
const char* const kColourPrefix = "Vellicor/Colour/";
const char* const kGivenColour = "Vellicor/GivenColour"; // the entity's user binding

Ogre::String colourName(const Ogre::ColourValue& colour)
{
    // Six digits and the closing null fit as long as components lie within 0-1. (1, 0.5, 0) gives
    // ff8000, as 127.5 rounds up to 128.
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02x%02x%02x", unsigned(std::lround(colour.r * 255)),
                  unsigned(std::lround(colour.g * 255)), unsigned(std::lround(colour.b * 255)));
    return kColourPrefix + Ogre::String(hex);
}
} // namespace

Ogre::MaterialPtr SharedColours::material(const Ogre::ColourValue& colour)
{
    const Ogre::String name = colourName(colour);
    Ogre::MaterialManager& materials = Ogre::MaterialManager::getSingleton();
    Ogre::MaterialPtr material =
        materials.getByName(name, Ogre::ResourceGroupManager::INTERNAL_RESOURCE_GROUP_NAME);
    if (material)
        return material;
    // The first colour to reach a name sets its shades; a later one that rounds to the same
    // digits, such as 0.501 after 0.5, gets this material as it is.
    material = materials.create(name, Ogre::ResourceGroupManager::INTERNAL_RESOURCE_GROUP_NAME);
    Ogre::Pass* pass = material->getTechnique(0)->getPass(0);
    pass->setLightingEnabled(true);
    pass->setAmbient(colour.r * kAmbientShare, colour.g * kAmbientShare, colour.b * kAmbientShare);
    pass->setDiffuse(colour.r, colour.g, colour.b, 1);
    pass->setSpecular(0, 0, 0, 1);
    material->load();
    return material;
}

// Counts the colour materials the entity wears, and removes one that no
// entity wears any more; an entity that still holds it keeps it alive.
void SharedColours::wear(Ogre::Entity* entity, const Ogre::MaterialPtr& material,
                         const Ogre::ColourValue* given)
{
    Ogre::UserObjectBindings& bindings = entity->getUserObjectBindings();
    // Done before the early return below, because two different requests can round to one material
    // and the newer must still be remembered.
    if (given)
        bindings.setUserAny(kGivenColour, Ogre::Any(*given));
    else
        bindings.eraseUserAny(kGivenColour);
    // Without this return, a sole wearer given its own material again would have forget remove
    // that material just before it is set.
    if (entity->getNumSubEntities() > 0 && entity->getSubEntity(0)->getMaterial() == material)
        return;
    // Must come before setMaterial, as forget reads the old material from the entity.
    forget(entity);
    entity->setMaterial(material);
    // Other materials are not counted, so they are never removed from here. A new map entry starts
    // at 0, so the first wearer makes it 1.
    if (Ogre::StringUtil::startsWith(material->getName(), kColourPrefix, false))
        ++mUses[material->getName()];
}

void SharedColours::forget(Ogre::Entity* entity)
{
    if (entity->getNumSubEntities() == 0)
        return;
    const Ogre::MaterialPtr worn = entity->getSubEntity(0)->getMaterial();
    const auto uses = worn ? mUses.find(worn->getName()) : mUses.end();
    // An entity in a material that is not counted has nothing to give back.
    if (uses == mUses.end())
        return;
    if (--uses->second == 0)
    {
        // worn holds its own reference, so the material is still there for remove after the entry
        // is gone.
        mUses.erase(uses);
        Ogre::MaterialManager::getSingleton().remove(worn);
    }
}

bool SharedColours::worn(const Ogre::String& materialName) const
{
    return mUses.find(materialName) != mUses.end();
}

bool SharedColours::given(const Ogre::Entity* entity, Ogre::ColourValue& colour)
{
    const Ogre::Any& kept = entity->getUserObjectBindings().getUserAny(kGivenColour);
    // Without a kept colour the caller's variable is left untouched.
    if (!kept.has_value())
        return false;
    colour = Ogre::any_cast<Ogre::ColourValue>(kept);
    return true;
}
