// What scripted steps find in the running app: nodes named by path, by a component's field
// or by the operation a control runs, the street objects by tag and cell, and whether the
// app is waiting for the network.
#pragma once

#include "app/input/ScriptPlayer.h"

namespace engine {
class Component;
class Engine;
}  // namespace engine

class ScriptTargets : public ScriptWorld {
public:
    explicit ScriptTargets(engine::Engine& engine) : engine_(engine) {}

    engine::Node* FindNode(const std::string& name, std::string* why) override;
    bool TagPoint(const std::string& tag, const engine::Vec2* near, engine::Vec2& at,
                  std::string* why) override;
    bool CellPoint(int x, int z, bool lift, engine::Vec2& at, std::string* why) override;
    bool NodePoint(engine::Node& node, engine::Vec2& at, std::string* why) override;
    bool GroundPoint(float x, float z, engine::Vec2& at, std::string* why) override;
    bool Busy() override;
    nlohmann::json DumpStreet() override;
    nlohmann::json DumpView() override;

private:
    // The component of that registered type (a panel by its name), shown ones first.
    engine::Component* FindComponent(const std::string& typeName) const;
    engine::Node* FindByPath(const std::string& path) const;
    // A point where a cast with this mask (0: as a tap casts for the node's layer) meets
    // the node first and no panel covers it.
    bool PointOn(engine::Node& node, unsigned castMask, engine::Vec2& at, std::string* why);

    engine::Engine& engine_;
};
