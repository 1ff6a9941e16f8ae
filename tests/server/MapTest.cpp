// Own and friends' maps over HTTP against a real server.
#include "Harness.h"

namespace streettest {
namespace {

// Checks over HTTP that an uploaded map comes back as the exact text, that a refused upload leaves
// the stored one alone, and that friendship and the owner's view switch together decide who else
// may read it. The helpers wrap the upload, read and view requests, sending the token of the user
// who acts. Within a test the steps build on each other, so later expectations rest on earlier
// uploads, friendships and view changes.
class ServerMap : public ServerTest {
protected:
    Reply upload(const User& u, const json& map) const {
        return server->post("/map/update", {{"accountId", u.id}, {"mapData", map}}, u.token);
    }
    Reply mapOf(const User& viewer, const User& owner) const {
        return server->get("/map/getMap/" + owner.id, viewer.token);
    }
    // The flag travels twice, as text in the query and as a boolean in the body. The two must
    // agree: the last test sends a disagreeing pair and expects 400.
    Reply view(const User& u, bool on) const {
        return server->put(
            path("/map/view/", {{"accountId", u.id}, {"viewed", on ? "True" : "False"}}),
            {{"accountId", u.id}, {"viewed", on}}, u.token);
    }
};

TEST_P(ServerMap, TheStoredMapIsTheExactTextAndBadUploadsLeaveItUntouched) {
    User a = server->login(phone(1));
    Reply empty = mapOf(a, a);
    ASSERT_EQ(empty.code(), 200);
    // Checked apart from the value, since a missing key could otherwise pass for null.
    EXPECT_TRUE(empty.data().contains("mapData"));
    EXPECT_TRUE(empty.data()["mapData"].is_null());

    // Spacing, member order and escapes are kept byte for byte.
    const std::string map =
        R"({"b":[{"id":"x","posX":-6.5,"posY":0.0,"posZ":3.0,"groupName":"\u7cfb\u7edf"}], "a" : []})";
    ASSERT_EQ(upload(a, map).code(), 200);
    EXPECT_EQ(mapOf(a, a).data()["mapData"], map);

    struct Case {
        const char* name;
        json mapData;
        const char* msg;
    };
    const char* const badFormat = "街区数据格式不正确";
    const std::vector<Case> refused = {
        {"array", "[]", badFormat},
        {"truncated", R"({"b":[)", badFormat},
        {"two values", "{} {}", badFormat},
        {"nested object instead of text", json::object(), badFormat},
        {"missing", nullptr, badFormat},
        // A well-formed street over the cap is refused as too large, not as malformed.
        {"over 16 MB", "{\"a\":\"" + std::string(16 * 1024 * 1024, 'x') + "\"}",
         "街区数据过大，最多16MB"},
        {"too deep", "{\"a\":" + std::string(200, '[') + std::string(200, ']') + "}", badFormat},
    };
    // Reading back after each refusal pins the failure to the case that overwrote the map.
    for (const auto& c : refused) {
        EXPECT_EQ(upload(a, c.mapData).msg(), c.msg) << c.name;
        EXPECT_EQ(mapOf(a, a).data()["mapData"], map) << c.name;
    }
    // The wrapping adds 8 bytes, so this text is 16 MiB less 8 bytes and is accepted; the refused
    // one above is 16 MiB plus 8.
    const std::string big = "{\"a\":\"" + std::string(16 * 1024 * 1024 - 16, 'y') + "\"}";
    ASSERT_EQ(upload(a, big).code(), 200);
    EXPECT_EQ(mapOf(a, a).data()["mapData"], big);
}

TEST_P(ServerMap, FriendsSeeAMapOnlyWhileItsOwnerAllowsIt) {
    User a = server->login(phone(1)), b = server->login(phone(2)), c = server->login(phone(3));
    ASSERT_EQ(upload(a, "{}").code(), 200);
    friendsWith(a, b);
    EXPECT_EQ(mapOf(b, a).data()["mapData"], "{}");
    EXPECT_EQ(mapOf(c, a).msg(), "无权查看该街区");
    ASSERT_EQ(view(a, false).code(), 200);
    EXPECT_EQ(mapOf(b, a).msg(), "无权查看该街区");
    EXPECT_EQ(mapOf(a, a).code(), 200);
    EXPECT_EQ(server->get(path("/friend/getAccountInfo", {{"accountId", a.id}}), b.token)
                  .data()["mapStatus"],
              false);
    ASSERT_EQ(view(a, true).code(), 200);
    EXPECT_EQ(mapOf(b, a).code(), 200);
    // The view switch is on again here, so only the ended friendship can explain the refusal.
    server->del(path("/friend/delete", {{"accountId", a.id}, {"friendId", b.id}}), a.token);
    EXPECT_EQ(mapOf(b, a).msg(), "无权查看该街区");
    EXPECT_EQ(mapOf(b, User{"999999999", "", ""}).msg(), "该用户不存在");

    struct Case {
        std::string path;
        json body;
    };
    // In turn: an unreadable query value beside a good body, two good values that disagree, and no
    // query value with text where the body needs a boolean.
    const std::vector<Case> badViews = {
        {path("/map/view/", {{"accountId", a.id}, {"viewed", "maybe"}}),
         {{"accountId", a.id}, {"viewed", true}}},
        {path("/map/view/", {{"accountId", a.id}, {"viewed", "True"}}),
         {{"accountId", a.id}, {"viewed", false}}},
        {path("/map/view/", {{"accountId", a.id}}), {{"accountId", a.id}, {"viewed", "yes"}}},
    };
    for (const auto& v : badViews)
        EXPECT_EQ(server->put(v.path, v.body, a.token).code(), 400) << v.path;
}

INSTANTIATE_TEST_SUITE_P(Backends, ServerMap, testing::Values(Backend::Sqlite, Backend::Postgres),
                         backendName);

}  // namespace
}  // namespace streettest
