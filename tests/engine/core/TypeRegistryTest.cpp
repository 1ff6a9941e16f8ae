// Component types by name: creation, JSON fields, references and inherited methods.

#include <gtest/gtest.h>

#include "engine/core/Engine.h"

using namespace engine;

namespace {

class Base : public Component {
public:
    // Kept in the base so that inherited and own methods write to one list in call order.
    std::vector<std::string> calls;
    void Hello() { calls.push_back("hello"); }
};

class Mover : public Base {
public:
    float speed = 1;
    std::string label;
    Vec3 offset;
    Handle<Node> target;
    Mover* peer = nullptr;
    std::vector<Handle<Node>> stops;
    std::vector<float> weights;  // a list of plain values is a value field
    void Go(const std::string& where) { calls.push_back("go " + where); }
};

struct EngineCoreTypeRegistry : ::testing::Test {
    Engine e;
    // No kind is passed for a field: it follows from the member's type. A node handle becomes a
    // node reference, a Mover pointer a component reference, and a vector of handles a reference
    // list. Naming Base as the base type is what makes Hello reachable on a Mover.
    void SetUp() override {
        e.types().Register<Base>("Base").Method("Hello", &Base::Hello);
        e.types()
            .Register<Mover>("Mover")
            .Base<Base>()
            .Method("Go", &Mover::Go)
            .Field("speed", &Mover::speed)
            .Field("label", &Mover::label)
            .Field("offset", &Mover::offset)
            .Field("target", &Mover::target)
            .Field("peer", &Mover::peer)
            .Field("stops", &Mover::stops)
            .Field("weights", &Mover::weights);
    }
};

TEST_F(EngineCoreTypeRegistry, CreatesByNameAndSetsValueFields) {
    Node* n = e.CreateNode("n");
    auto* m = dynamic_cast<Mover*>(e.types().AddTo(*n, "Mover"));
    ASSERT_NE(m, nullptr);
    const TypeInfo* t = e.types().TypeOf(*m);
    ASSERT_NE(t, nullptr);

    struct Row {
        const char* field;
        nlohmann::json value;
        bool accepted;
    };
    // Order matters: each refused value comes after an accepted one for the same field. The checks
    // below the loop thus also prove that a refusal leaves the old value in place, as speed stays
    // 2.5 after "fast".
    const std::vector<Row> rows = {
        {"speed", 2.5, true},
        {"label", "走", true},
        {"offset", nlohmann::json::array({1, 2, 3}), true},
        {"speed", "fast", false},
        {"offset", "nope", false},
        {"weights", nlohmann::json::array({0.5, 2}), true},
        {"weights", nlohmann::json::array({"x"}), false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.field);
        const FieldInfo* f = t->FindField(r.field);
        ASSERT_NE(f, nullptr);
        std::string error;
        EXPECT_EQ(f->setJson(*m, r.value, &error), r.accepted);
        // The error text is filled exactly when the value is refused.
        EXPECT_EQ(error.empty(), r.accepted);
    }
    EXPECT_FLOAT_EQ(m->speed, 2.5f);
    EXPECT_EQ(m->label, "走");
    EXPECT_EQ(m->offset, (Vec3{1, 2, 3}));
    EXPECT_EQ(m->weights, (std::vector<float>{0.5f, 2.f}));
    EXPECT_EQ(t->FindField("weights")->kind, FieldInfo::Kind::Value);
    EXPECT_EQ(t->FindField("speed")->getJson(*m), 2.5);

    // Capture starts after the refused values above, so the one error counted belongs to the
    // unknown type name.
    LogCapture log(e.log());
    EXPECT_EQ(e.types().AddTo(*n, "Nope"), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error), 1u);
}

TEST_F(EngineCoreTypeRegistry, ReferenceFieldsBindNodesAndComponents) {
    Node* n = e.CreateNode("n");
    auto* m = n->AddComponent<Mover>();
    Node* other = e.CreateNode("other");
    auto* otherMover = other->AddComponent<Mover>();
    Node* plain = e.CreateNode("plain");
    const TypeInfo* t = e.types().Find("Mover");

    EXPECT_EQ(t->FindField("target")->kind, FieldInfo::Kind::NodeRef);
    // setRef is given a node for each kind of reference field, component references included.
    EXPECT_TRUE(t->FindField("target")->setRef(*m, other));
    EXPECT_EQ(m->target.Get(), other);
    EXPECT_EQ(t->FindField("peer")->kind, FieldInfo::Kind::ComponentRef);
    // The component is looked up on the node by the field's type: other carries a Mover, so peer
    // points to that one. The plain node has none, and the call returns false.
    EXPECT_TRUE(t->FindField("peer")->setRef(*m, other));
    EXPECT_EQ(m->peer, otherMover);
    EXPECT_FALSE(t->FindField("peer")->setRef(*m, plain)) << "no Mover on that node";
    // A null node is refused; it is not a way to clear the field.
    EXPECT_FALSE(t->FindField("target")->setRef(*m, nullptr));
    const FieldInfo* stops = t->FindField("stops");
    EXPECT_EQ(stops->kind, FieldInfo::Kind::NodeRefList);
    // On a list field setRef appends instead of replacing, so two calls leave two stops. Setting a
    // list afresh therefore needs clearRefs first.
    stops->setRef(*m, other);
    stops->setRef(*m, plain);
    EXPECT_EQ(m->stops.size(), 2u);
    stops->clearRefs(*m);
    EXPECT_TRUE(m->stops.empty());
}

TEST_F(EngineCoreTypeRegistry, MethodsAreFoundOnTheTypeAndItsBases) {
    auto* m = e.CreateNode("n")->AddComponent<Mover>();
    EXPECT_TRUE(e.types().Invoke(*m, "Go", "home"));
    // Hello takes no parameter, so the argument is dropped and the call still succeeds.
    EXPECT_TRUE(e.types().Invoke(*m, "Hello", "ignored"));
    // An unknown method is reported by the return value, and the list below shows that nothing
    // ran.
    EXPECT_FALSE(e.types().Invoke(*m, "Fly"));
    EXPECT_EQ(m->calls, (std::vector<std::string>{"go home", "hello"}));
    EXPECT_TRUE(e.types().Find("Mover")->FindMethod("Go")->takesArgument);
    EXPECT_FALSE(e.types().Find("Mover")->FindMethod("Hello")->takesArgument);
}

}  // namespace
