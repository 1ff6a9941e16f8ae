// Registers the input components by name for scene templates.
#pragma once

namespace engine {
class TypeRegistry;
}

void RegisterInputTypes(engine::TypeRegistry& types);
