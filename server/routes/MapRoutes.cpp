// Maps, sugar blocks and received shares: /map/...
#include "server/JsonText.h"
#include "server/Validate.h"
#include "server/routes/Params.h"
#include "server/store/MapStore.h"
#include "server/store/SocialStore.h"

namespace server {

json Api::getMap(Ctx& ctx) {
    // The path names the map's owner, who need not be the caller.
    std::int64_t owner = idPath(ctx);
    auto map = s_.db.read([&](Connection& c) {
        if (owner != *ctx.account) {
            // Empty means no such user, false means a hidden map. Someone else's map needs both
            // visibility and an active friendship; one's own skips these checks.
            auto visible = store::mapVisible(c, owner);
            if (!visible) refuse(404, kNoUser);
            if (!*visible || !store::activeFriends(c, owner, *ctx.account))
                refuse(403, "无权查看该街区");
        }
        return store::mapOf(c, owner);
    });
    // Written straight out: a large street is escaped once, without a document copy.
    std::string out;
    if (map) {
        // The street is JSON inside a JSON string, so its quotes get escaped; an eighth extra
        // allows for that. A street of 800 bytes reserves 916.
        out.reserve(map->size() + map->size() / 8 + 16);
        JsonText(out).beginObject().key("mapData").value(*map).endObject();
    } else {
        // An owner who has saved no map gets null, not an error.
        out = R"({"mapData":null})";
    }
    ctx.rawData = std::move(out);
    return nullptr;
}

json Api::updateMap(Ctx& ctx) {
    std::int64_t me = idMember(ctx, "accountId");
    mustBeSelf(ctx, me);
    // A reference into the request body, so a street of several megabytes is not copied. It holds
    // as long as the body is left unchanged.
    const std::string& map = streetText(ctx, "mapData");
    s_.db.transact(true, [&](Connection& c) { store::saveMap(c, me, map, ctx.now); });
    return nullptr;
}

json Api::viewMap(Ctx& ctx) {
    std::int64_t me =
        ctx.req.hasParam("accountId") ? idQuery(ctx, "accountId") : idMember(ctx, "accountId");
    mustBeSelf(ctx, me);
    // The account may be given in the query, the body or both; a body id that differs from the
    // query's is refused.
    if (member(ctx, "accountId") && idMember(ctx, "accountId") != me) refuse(400, kBadParams);
    std::optional<bool> viewed;
    if (ctx.req.hasParam("viewed")) viewed = boolQuery(ctx, "viewed");
    if (const json* v = member(ctx, "viewed")) {
        // The body must hold a real JSON boolean, while the query's text goes through boolQuery.
        // If both are present they have to agree.
        if (!v->is_boolean() || (viewed && *viewed != v->get<bool>())) refuse(400, kBadParams);
        viewed = v->get<bool>();
    }
    if (!viewed) refuse(400, kBadParams);
    s_.db.transact(true, [&](Connection& c) { store::setMapVisible(c, me, *viewed); });
    return nullptr;
}

json Api::addSugar(Ctx& ctx) {
    std::int64_t me = idMember(ctx, "accountId");
    mustBeSelf(ctx, me);
    std::string sugarId = requiredText(ctx, "sugarId", 64);
    // requiredText lets an empty text through, and an empty id could not name a block.
    if (sugarId.empty() || hasControlChars(sugarId)) refuse(400, kBadParams);
    // The optional members fall back to empty text, and type and label to 0, so leaving one out on
    // a later save passes the fallback, not the earlier value.
    std::string name = textMember(ctx, "sugarName", 256).value_or("");
    std::string url = textMember(ctx, "sugarUrl", 4096).value_or("");
    std::string overtime = textMember(ctx, "overtime", 64).value_or("");
    if (hasControlChars(name) || hasControlChars(url) || hasControlChars(overtime))
        refuse(400, kBadParams);
    long long type = intMember(ctx, "type", -1000000, 1000000).value_or(0);
    long long label = intMember(ctx, "label", -1000000, 1000000).value_or(0);
    s_.db.transact(true, [&](Connection& c) {
        store::saveSugar(c, me, sugarId, name, url, type, label, overtime, ctx.now);
    });
    return nullptr;
}

// The accepted shares of one kind addressed to the caller, oldest first; `record` turns a
// row (id, sender, payload, time) into what the endpoint lists.
json Api::receivedShares(
    Ctx& ctx, int kind,
    const std::function<json(const std::string& id, const std::string& from,
                             const std::string& payload, const std::string& time)>& record) {
    std::int64_t me = idPath(ctx);
    mustBeSelf(ctx, me);
    // The path id has been matched with the caller, so nobody lists another account's shares.
    Rows r = s_.db.read([&](Connection& c) { return store::receivedShares(c, me, kind); });
    json out = json::array();
    for (auto& row : r)
        out.push_back(record(row.text(0), row.text(1), row.text(2), timeText(row.integer(3))));
    return out;
}

json Api::shareSugars(Ctx& ctx) {
    return receivedShares(ctx, 2,
                          [](const std::string& id, const std::string& from,
                             const std::string& payload, const std::string& time) {
                              // With exceptions off, a payload that does not parse gives a
                              // discarded value, which is no object. It becomes an empty one, so a
                              // single bad row does not fail the whole list.
                              json item = json::parse(payload, nullptr, false);
                              if (!item.is_object()) item = json::object();
                              // Set after parsing, so these three replace members of the same name
                              // in the payload.
                              item["id"] = id;
                              item["friendId"] = from;
                              item["createTime"] = time;
                              return item;
                          });
}

json Api::shareStreets(Ctx& ctx) {
    return receivedShares(
        ctx, 3,
        [](const std::string& id, const std::string& from, const std::string& payload,
           const std::string& time) {
            // The street stays text, as getMap sends it; it is not parsed here.
            return json{
                {"id", id}, {"friendId", from}, {"streetData", payload}, {"createTime", time}};
        });
}

json Api::deleteShare(Ctx& ctx) {
    std::int64_t id = idPath(ctx);
    s_.db.transact(true, [&](Connection& c) {
        auto receiver = store::shareReceiver(c, id);
        if (!receiver) refuse(404, "分享记录不存在");
        // Only the receiver may delete a share; the sender gets 403. The check and the deletion
        // share one transaction.
        if (*receiver != *ctx.account) refuse(403, kForbidden);
        store::deleteShare(c, id);
    });
    return nullptr;
}

}  // namespace server
