// Transforms, hierarchy changes and lookups on nodes.

#include <gtest/gtest.h>

#include "tests/engine/core/TestComponents.h"

using namespace engine;

namespace {

// Runs node operations against a small live engine and reads the results back through world poses,
// paths, lookups and a journal of component callbacks. The fixture gives each test a moved, turned
// and scaled parent with one child, so a mistake in composing transforms shows up as a wrong
// position. Tests then add nodes of their own and change the tree directly, without running a
// frame.
struct EngineCoreNode : ::testing::Test {
    enginetest::Journal j;  // outlives the engine's components
    Engine e;
    Node* parent = e.CreateNode("parent");
    Node* child = parent->CreateChild("child");
    void SetUp() override {
        parent->SetLocalPosition({10, 0, 0});
        parent->SetLocalRotation(Quat::Euler(0, 90, 0));
        parent->SetLocalScale({2, 2, 2});
        child->SetLocalPosition({0, 0, 1});
    }
};

TEST_F(EngineCoreNode, WorldPoseComposesParentTransforms) {
    // Parent turns +z into +x and doubles lengths.
    EXPECT_TRUE(Approximately(child->position(), Vec3{12, 0, 0}));
    EXPECT_TRUE(Approximately(child->forward(), Vec3{1, 0, 0}));
    EXPECT_TRUE(Approximately(child->lossyScale(), Vec3{2, 2, 2}));
    EXPECT_TRUE(Approximately(child->InverseTransformPoint(child->TransformPoint({1, 2, 3})),
                              Vec3{1, 2, 3}));

    // A changed version tells a reader that its copy of the world matrix is stale, so moving only
    // the parent must change the child's number too.
    std::uint32_t v = child->worldVersion();
    parent->SetLocalPosition({0, 0, 0});  // the child's cached matrix must follow
    EXPECT_NE(child->worldVersion(), v);
    EXPECT_TRUE(Approximately(child->position(), Vec3{2, 0, 0}));

    child->SetPosition({5, 5, 5});
    EXPECT_TRUE(Approximately(child->position(), Vec3{5, 5, 5}));
    child->SetRotation(Quat::Euler(0, 45, 0));
    EXPECT_TRUE(Approximately(child->rotation(), Quat::Euler(0, 45, 0)));
}

TEST_F(EngineCoreNode, ReparentingKeepsWorldOrLocalPoseAsAsked) {
    Node* other = e.CreateNode("other");
    other->SetLocalPosition({0, 5, 0});
    Vec3 world = child->position();
    ASSERT_TRUE(child->SetParent(other, true));
    EXPECT_TRUE(Approximately(child->position(), world));
    // The new parent has unit scale, so the child's own scale has to become 2 to keep the world
    // size.
    EXPECT_TRUE(Approximately(child->lossyScale(), Vec3{2, 2, 2}));

    // This is (12, -5, 0), the world position seen from (0, 5, 0). Kept under the scaled and
    // turned parent, it lands at (10, -10, -24), so the world position must differ.
    Vec3 local = child->localPosition();
    ASSERT_TRUE(child->SetParent(parent, false));
    EXPECT_EQ(child->localPosition(), local);
    EXPECT_FALSE(Approximately(child->position(), world));

    LogCapture log(e.log());
    EXPECT_FALSE(parent->SetParent(child)) << "a cycle is refused";
    EXPECT_EQ(parent->parent(), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error), 1u);

    ASSERT_TRUE(child->SetParent(nullptr));
    // The three roots are parent, other and the detached child.
    EXPECT_EQ(e.scenes().rootCount(), 3u);
}

TEST_F(EngineCoreNode, ReparentingUnderAnInactiveNodeDisablesComponents) {
    child->AddComponent<enginetest::Recorder>(j)->recordTicks = false;
    Node* off = e.CreateNode("off");
    off->SetActive(false);
    // Joining an inactive parent disables the component at once, and moving back to the root
    // enables it again. Awake does not repeat, and no Start appears because no frame runs.
    child->SetParent(off);
    child->SetParent(nullptr);
    EXPECT_EQ(j.Joined(), "Awake OnEnable OnDisable OnEnable");
}

TEST_F(EngineCoreNode, SiblingOrderAndPaths) {
    Node* b = parent->CreateChild("b");
    Node* c = parent->CreateChild("c");
    c->CreateChild("deep")->CreateChild("deeper");
    // The order becomes c, child, b, which puts b at index 2.
    c->SetAsFirstSibling();
    EXPECT_EQ(parent->GetChild(0), c);
    EXPECT_EQ(b->GetSiblingIndex(), 2);
    // A negative index is clamped to the front.
    b->SetSiblingIndex(-5);
    EXPECT_EQ(parent->GetChild(0), b);
    EXPECT_EQ(parent->Find("c/deep/deeper")->Path(), "parent/c/deep/deeper");
    EXPECT_EQ(parent->Find("c/missing"), nullptr);
    EXPECT_EQ(parent->Find(""), nullptr);
}

TEST_F(EngineCoreNode, LayersAndComponentLookups) {
    e.layers().SetName(8, "Gird");
    EXPECT_EQ(e.layers().NameToLayer("Gird"), 8);
    // An unknown name adds no bit and does not spoil the rest of the mask.
    EXPECT_EQ(e.layers().GetMask({"Gird", "UI", "nope"}), (1u << 8) | (1u << 5));
    LogCapture log(e.log());
    child->SetLayer(40);
    EXPECT_EQ(child->layer(), 0);
    parent->SetLayerRecursively(8);
    EXPECT_EQ(child->layer(), 8);

    struct A : Component {};
    struct B : A {};
    auto* b = child->AddComponent<B>();
    Node* hidden = parent->CreateChild("hidden");
    hidden->SetActive(false);
    hidden->AddComponent<A>();
    // A lookup by base type also finds derived components, so B answers for A. Inactive nodes are
    // skipped unless the call passes true.
    EXPECT_EQ(parent->GetComponentInChildren<A>(), b);
    EXPECT_EQ(parent->GetComponentsInChildren<A>().size(), 1u);
    EXPECT_EQ(parent->GetComponentsInChildren<A>(true).size(), 2u);
    // The search towards the parents begins at the node itself, where b sits.
    EXPECT_EQ(child->GetComponentInParent<B>(), b);
    EXPECT_EQ(child->GetComponent<enginetest::Recorder>(), nullptr);
}

}  // namespace
