// Every component type of the app, registered by name so templates and named calls reach them.
#pragma once

namespace engine {
class TypeRegistry;
}

// Call once per engine context, before the first template is instantiated.
void RegisterAppTypes(engine::TypeRegistry& types);
