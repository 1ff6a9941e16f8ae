// Meshes and colours from JSON: good input builds, bad input is refused with a reason.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/render/Mesh.h"
#include "engine/render/RenderJson.h"

namespace engine {
namespace {

// Feeds JSON to the mesh and colour readers and compares the outcome with tables of cases. The
// mesh reader reports bad input through its return value and an error text, while the colour
// reader throws, so the two tables are checked in different ways. Every text is well-formed JSON,
// which leaves only its content to be refused.
TEST(MeshJson, Table) {
    struct Case {
        const char* name;
        const char* json;
        bool ok;
        size_t triangles;
    };
    const Case cases[] = {
        {"triangle with indices", R"({"positions":[[0,0,0],[1,0,0],[0,1,0]],"indices":[0,1,2]})",
         true, 1},
        {"no indices: every three positions",
         R"({"positions":[[0,0,0],[1,0,0],[0,1,0],[0,0,1],[1,0,1],[0,1,1]]})", true, 2},
        {"with uvs", R"({"positions":[[0,0,0],[1,0,0],[0,1,0]],"uvs":[[0,0],[1,0],[0,1]]})", true,
         1},
        {"no positions", R"({"indices":[0,1,2]})", false, 0},
        {"not an object", R"([1,2,3])", false, 0},
        {"uv count differs", R"({"positions":[[0,0,0],[1,0,0],[0,1,0]],"uvs":[[0,0]]})", false, 0},
        {"index out of range", R"({"positions":[[0,0,0],[1,0,0],[0,1,0]],"indices":[0,1,3]})",
         false, 0},
        {"negative index", R"({"positions":[[0,0,0],[1,0,0],[0,1,0]],"indices":[0,-1,2]})", false,
         0},
        {"indices not in threes", R"({"positions":[[0,0,0],[1,0,0],[0,1,0]],"indices":[0,1]})",
         false, 0},
        {"position not a vector", R"({"positions":["a","b","c"]})", false, 0},
    };
    for (const Case& c : cases) {
        Mesh m;
        // A marker mesh with one position: a refused input must leave this count at 1, so the
        // reader may not fill the mesh before its checks have passed.
        m.positions = {{9, 9, 9}};
        std::string error;
        const bool ok = Mesh::FromJson(nlohmann::json::parse(c.json), m, &error);
        EXPECT_EQ(ok, c.ok) << c.name << ": " << error;
        if (ok) {
            // Without indices the reader must supply them itself: six positions give six indices,
            // so 6 / 3 = 2 triangles.
            EXPECT_EQ(m.indices.size() / 3, c.triangles) << c.name;
        } else {
            EXPECT_FALSE(error.empty()) << c.name;
            EXPECT_EQ(m.positions.size(), 1u) << c.name << " changed the mesh";
        }
    }
}

TEST(MeshJson, BoundsFollowPositions) {
    Mesh m;
    ASSERT_TRUE(
        Mesh::FromJson(nlohmann::json::parse(R"({"positions":[[-1,2,0],[3,-4,5],[0,0,-6]]})"), m));
    // Each axis is taken on its own, so the corner need not be one of the positions: the lowest x
    // comes from the first, y from the second and z from the third.
    EXPECT_EQ(m.boundsMin, (Vec3{-1, -4, -6}));
    EXPECT_EQ(m.boundsMax, (Vec3{3, 2, 5}));
    EXPECT_EQ(Mesh::Box()->boundsMin, (Vec3{-0.5f, -0.5f, -0.5f}));
}

TEST(ColorJson, Table) {
    struct Case {
        const char* json;
        bool ok;
        Color expected;
    };
    // Three numbers or six hex digits get alpha 255, and the # is optional. 300 must be refused,
    // not wrapped to 44 in a byte.
    const Case cases[] = {
        {R"([10,20,30])", true, {10, 20, 30, 255}},
        {R"([10,20,30,40])", true, {10, 20, 30, 40}},
        {R"("#4a90e2")", true, {0x4a, 0x90, 0xe2, 255}},
        {R"("4a90e280")", true, {0x4a, 0x90, 0xe2, 0x80}},
        {R"([10,20])", false, {}},
        {R"([10,20,300])", false, {}},
        {R"("#4a90e")", false, {}},
        {R"("#zz90e2")", false, {}},
        {R"(12)", false, {}},
    };
    for (const Case& c : cases) {
        Color got;
        bool ok = true;
        try {
            got = nlohmann::json::parse(c.json).get<Color>();
        } catch (const std::exception&) {
            ok = false;
        }
        EXPECT_EQ(ok, c.ok) << c.json;
        // When a bad input is accepted, the check above has already failed and expected holds no
        // meaningful colour.
        if (ok && c.ok) {
            EXPECT_EQ(got, c.expected) << c.json;
        }
    }
}

}  // namespace
}  // namespace engine
