/*
 * Binds each manager class to the name, spelled like the class, by which the type registry knows
 * it.
 */
#include "app/res/ResTypes.h"

#include "app/res/ResourcesManager.h"
#include "app/res/SoundManager.h"
#include "app/res/SpAltasMgr.h"
#include "engine/core/TypeRegistry.h"

void RegisterResTypes(engine::TypeRegistry& t) {
    t.Register<ResourcesManager>("ResourcesManager");
    t.Register<SpAltasMgr>("SpAltasMgr");
    t.Register<SoundManager>("SoundManager");
}
