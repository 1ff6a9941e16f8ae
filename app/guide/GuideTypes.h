// Template type names of the guide's overlay, masks and touch filter.
#pragma once

namespace engine {
class TypeRegistry;
}
void RegisterGuideTypes(engine::TypeRegistry& types);
