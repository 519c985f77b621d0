#include "Batches.h"

#include <OgreEntity.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreSubEntity.h>

namespace
{
// The entity draws itself again, when shown, and its moves are no batch's
// business. Its own visible flag is the object's and stays as it is.
void drawnByItself(Ogre::MovableObject* object)
{
    object->setListener(nullptr);
    object->setVisibilityFlags(Ogre::MovableObject::getDefaultVisibilityFlags());
}
} // namespace

// ---- Batches ---------------------------------------------------------------

Batches::Batches(Ogre::SceneManager* scene) : mScene(scene) {}

Batches::~Batches()
{
    for (auto& [object, member] : mMembers)
        drawnByItself(member.entity);
    for (auto& [key, batch] : mBatches)
        if (batch->isAttached())
            batch->getParentSceneNode()->detachObject(batch.get());
}

void Batches::place(Ogre::Entity* entity, bool batched)
{
    std::vector<BatchKey>& wanted = mWanted; // kept: no allocation for each object
    wanted.clear();
    const Ogre::MeshPtr& mesh = entity->getMesh();
    bool can = batched && mesh && entity->getNumSubEntities() > 0;
    for (unsigned i = 0; can && i < entity->getNumSubEntities(); ++i)
    {
        Ogre::SubEntity* sub = entity->getSubEntity(i);
        const Ogre::MaterialPtr& material = sub->getMaterial();
        wanted.emplace_back(sub->getSubMesh(), material.get());
        // A batch of that pair draws it already; only a new pair is looked at.
        can = material &&
              (batchFor(wanted.back()) || Batch::canDraw(*mesh, *sub->getSubMesh(), material));
    }
    const bool shown = entity->getVisible();
    const auto found = mMembers.find(entity);
    if (found != mMembers.end())
    {
        const std::vector<Place>& places = found->second.places;
        bool same = can && places.empty() != shown;
        for (std::size_t i = 0; same && i < places.size(); ++i)
            same = places[i].batch->key() == wanted[i];
        if (same)
            return;
        leave(found);
        drawnByItself(entity); // its member is gone
    }
    if (!can)
        return;
    const auto made = mMembers.try_emplace(entity, this, entity).first;
    Member& member = made->second;
    entity->setListener(&member); // a hidden entity waits, told of its end as a drawn one is
    if (!shown)
        return;
    try
    {
        member.places.reserve(entity->getNumSubEntities());
        for (unsigned i = 0; i < entity->getNumSubEntities(); ++i)
        {
            Batch* batch = batchFor(wanted[i]);
            if (!batch)
            {
                Ogre::SubEntity* sub = entity->getSubEntity(i);
                auto fresh = std::make_unique<Batch>(mesh, *sub->getSubMesh(), sub->getMaterial());
                batch = fresh.get();
                mBatches.emplace(wanted[i], std::move(fresh));
                mScene->getRootSceneNode()->attachObject(batch);
            }
            // Reserved above: the place stays where it is for the batch to keep.
            Place& place = member.places.emplace_back(Place{batch, kNoSlot});
            place.slot = batch->add(entity, &place.slot);
        }
    }
    catch (...) // no room: what was placed goes, and the entity draws itself
    {
        leave(made);
        drawnByItself(entity);
        throw;
    }
    entity->setVisibilityFlags(0); // the batches draw it: the engine leaves it out
}

void Batches::visibilityChanged(Ogre::Entity* entity)
{
    if (mMembers.count(entity)) // batched, or waiting to be: placed again as it is now
        place(entity);
}

// The last batch found is looked at first: a loop makes objects of one mesh
// and material one after another.
Batch* Batches::batchFor(const BatchKey& key)
{
    if (mLast && mLast->key() == key)
        return mLast;
    const auto found = mBatches.find(key);
    if (found == mBatches.end())
        return nullptr;
    mLast = found->second.get();
    return mLast;
}

bool Batches::holds(const Ogre::Entity* entity) const
{
    const auto found = mMembers.find(entity);
    return found != mMembers.end() && !found->second.places.empty();
}

std::vector<Batches::Contents> Batches::contents() const
{
    std::vector<Contents> out;
    for (const auto& [key, batch] : mBatches)
    {
        Contents c{batch->meshName(), batch->getMaterial()->getName(), {}};
        for (std::size_t slot = 0; slot < batch->size(); ++slot)
            c.entities.push_back(batch->entity(slot));
        out.push_back(std::move(c));
    }
    return out;
}

void Batches::leave(Members::iterator member)
{
    for (const Place& place : member->second.places)
    {
        Batch* batch = place.batch;
        if (place.slot != kNoSlot)
            batch->remove(place.slot);
        if (batch->size() > 0)
            continue; // a batch made for the place whose add failed goes too
        mScene->getRootSceneNode()->detachObject(batch);
        if (batch == mLast)
            mLast = nullptr;
        mBatches.erase(batch->key()); // deletes it
    }
    mMembers.erase(member);
}

// The engine's destructor tells this before it detaches the entity, and
// the entity is no longer whole: nothing of it is touched.
void Batches::Member::objectDestroyed(Ogre::MovableObject* object)
{
    object->setListener(nullptr);
    owner->leave(owner->mMembers.find(object)); // deletes this
}

// No scene function takes an entity off its node but to destroy it; one
// taken off by anything else is drawn by itself again.
void Batches::Member::objectDetached(Ogre::MovableObject* object)
{
    owner->leave(owner->mMembers.find(object)); // deletes this
    drawnByItself(object);
}

void Batches::Member::objectMoved(Ogre::MovableObject* /*object*/)
{
    for (const Place& place : places)
        place.batch->moved(place.slot);
}
