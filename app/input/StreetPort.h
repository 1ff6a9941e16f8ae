// What street input asks of the street scene: the controller's cell operations, the build
// options, the panels and the native side. By default every hook goes to the live street
// controller (and does nothing while there is none); tests replace an app's hooks with
// fakes. An empty hook does nothing or answers "no".
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/street/model/GirdData.h"
#include "app/street/model/MapData.h"
#include "app/street/scene/BuildSystem.h"  // OptionType
#include "app/util/Vec3.h"

class StreetLookup;

namespace engine {
class Engine;
class Node;
}  // namespace engine

struct StreetPort {
    // Street controller.
    std::function<GirdPtr(Vec3 pos)> GetGirdDataByPos;
    std::function<void(int type, Vec3 pos, bool isSync, bool isRefreshMap)> PushGird;
    // PushGird without upload or rebuild, answering the cell it added (null when the
    // insertion rule added none).
    std::function<GirdPtr(int type, Vec3 pos)> PushNewGird;
    std::function<void()> SyncMap;
    std::function<void()> RefreshMap;
    // Notes a cell of the map edited in place, for the next RefreshMap.
    std::function<void(const GirdPtr& cell)> Touched;
    std::function<void()> ShowShareSelect;
    std::function<void()> CancelShareSelect;
    std::function<void(const std::string& groupId)> SelectGroup;
    std::function<bool()> IsShare;
    std::function<int()> type;               // cell kind for new cells
    std::function<engine::Node*()> plane;    // ground plane of the own street
    std::function<const GirdDic*()> Street;  // the own street's map
    // The own street's cells by place, kept while they stay where they are.
    std::function<const StreetLookup*()> Lookup;
    // The cell record of a cell tile (its Gird component); null for other nodes.
    std::function<GirdPtr(engine::Node* girdNode)> GirdDataOf;
    // A cell tile with no model on it.
    std::function<bool(engine::Node* girdNode)> IsNullGird;
    // The group a signboard stands for.
    std::function<std::string(engine::Node* boardNode)> BoardGroupId;

    // Build options.
    std::function<void(engine::Node* girdNode, OptionType type)> ShowOption;
    std::function<void()> HideOption;
    std::function<void(engine::Node* optionCanvas)> OptionSelect;
    std::function<void(engine::Node* optionCanvas)> OptionDelete;

    // Elsewhere.
    std::function<void(engine::Node* girdNode)> ShowHeightGird;
    std::function<void(const std::string& panel)> OpenPanel;  // default: UIManager by name
    std::function<void(const std::shared_ptr<BuildData>& data)> EditLink;
    std::function<void(int type, const std::string& link)> JumpLink;
    std::function<void()> Guide3;

    // The app's hooks in use (kept in its engine context).
    static StreetPort& Current(engine::Engine& engine);
    // Back to the hooks into the live street scene.
    static void Reset(engine::Engine& engine);
    // Hooks into the live street controller and build options.
    static StreetPort Scene();
};
