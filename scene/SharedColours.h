#pragma once

#include <OgreColourValue.h>
#include <OgrePrerequisites.h>

#include <map>

// A coloured material takes this share of the scene's ambient light, so
// faces turned away from the key light are darker; the key light makes up
// the rest on a face turned straight to it.
constexpr float kAmbientShare = 0.2f;

// The colours scripts give: one material per colour as the screen shows it
// (8 bits a channel), shared by every entity that wears it, so a colour
// animated frame by frame reuses what exists. The materials are counted by
// the entities that wear them, and one no entity wears any more is removed.
class SharedColours
{
public:
    // The material of that colour (components 0-1), made if it is not there.
    static Ogre::MaterialPtr material(const Ogre::ColourValue& colour);

    // The entity wears the material from now on: a colour's counts one more
    // use, and what it wore before counts one less. given is the colour
    // asked for when the material is a colour's (which holds it to 8 bits a
    // channel), null for any other material.
    void wear(Ogre::Entity* entity, const Ogre::MaterialPtr& material,
              const Ogre::ColourValue* given = nullptr);
    // Before an entity goes: its colour is no longer worn.
    void forget(Ogre::Entity* entity);
    // Whether any entity wears the colour material of that name.
    bool worn(const Ogre::String& materialName) const;
    // The colour the entity was given as it was asked for, if it wears one;
    // kept on the entity, so it goes with it.
    static bool given(const Ogre::Entity* entity, Ogre::ColourValue& colour);

private:
    std::map<Ogre::String, int> mUses; // entities wearing each colour material
};
