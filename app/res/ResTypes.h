#pragma once
// Registers the resource managers' component types (templates and scene lookups by name).
namespace engine {
class TypeRegistry;
}
void RegisterResTypes(engine::TypeRegistry& types);
