#pragma once

namespace engine {
class TypeRegistry;
}

// The animation components by name, for templates.
void RegisterAnimTypes(engine::TypeRegistry& types);
