/*
 * Turns shared-street JSON into cells and keeps the results in one cache, shareStreetDatas.
 * FillShareStreets walks the server's list, has StreetJson parse each text, optionally stamps the
 * cells, and files the street under its share id. The lookups then scan that cache in its order,
 * matching on group ids. Filling never clears the cache, so a second answer only adds ids that are
 * not yet in it.
 */
#include "app/street/model/MapMgr.h"

#include <charconv>

#include "app/core/Log.h"
#include "app/street/model/StreetJson.h"

namespace {

void Stamp(const GirdDic& street, const NullableText& id) {
    for (const auto& [group, cells] : street)
        for (const GirdPtr& c : cells) c->shareMessageId = id;
}

// A member read as text: strings as they are, other values as their JSON text.
NullableText AsText(const nlohmann::json& v) {
    // A numeric id 42 becomes "42", so it can serve as a cache key; JSON null stays apart from the
    // empty text.
    if (v.is_null()) return std::nullopt;
    if (v.is_string()) return v.get<std::string>();
    return v.dump();
}

}  // namespace

void MapMgr::AddShareStreetData(const std::string& id, StreetPtr streetData) {
    shareStreetDatas.insert(id, std::move(streetData));
}

long long MapMgr::ShareRecordId(const std::string& id) {
    long long n = 0;
    const auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), n);
    // The whole text must be consumed: "12a" stops at the a and gives 0, as do "", "-5" and a
    // number too large for long long.
    return ec == std::errc{} && end == id.data() + id.size() && n > 0 ? n : 0;
}

void MapMgr::RemoveStreetId(const std::string& shareid) {
    shareStreetDatas.erase(shareid);
}

NullableText MapMgr::GetShareId(const std::string& streetId) const {
    for (const auto& [id, street] : shareStreetDatas)
        if (street && street->contains(streetId)) return id;
    return std::nullopt;
}

bool MapMgr::HasShareStreet(std::string_view streetData) const {
    if (streetData.empty()) return false;
    const StreetPtr street = StreetJson::Parse(streetData);
    if (!street) return false;
    for (const auto& [group, cells] : *street)
        if (GetShareId(group)) return true;
    return false;
}

StreetPtr MapMgr::ToShareStreetData(std::string_view streetData, const NullableText& id,
                                    std::string* error) {
    if (streetData.empty()) return nullptr;
    StreetPtr street = StreetJson::Parse(streetData, error);
    if (street) Stamp(*street, id);
    return street;
}

bool MapMgr::FillShareStreets(const nlohmann::json& response, bool stampShareId,
                              std::string* error) {
    Log::Verbose([&] { return "分享的数据" + response.dump(); });
    // An answer without a data array counts as success and leaves the cache as it was.
    if (!response.is_object()) return true;
    const auto data = response.find("data");
    if (data == response.end() || !data->is_array()) return true;
    for (const nlohmann::json& item : *data) {
        if (!item.is_object()) continue;
        const auto idMember = item.find("id");
        const NullableText id = idMember == item.end() ? std::nullopt : AsText(*idMember);
        const auto member = item.find("streetData");
        // Entries lacking a street are skipped, while a text that fails to parse ends the whole
        // fill.
        if (member == item.end()) continue;
        const NullableText text = AsText(*member);
        // An empty text carries no street; there is nothing to place.
        if (!text || text->empty()) continue;
        std::string why;
        StreetPtr street = StreetJson::Parse(*text, &why);
        if (!street) {
            if (error) *error = "shared street " + id.value_or("null") + ": " + why;
            return false;
        }
        // Stamping must come before the move below, which leaves street null.
        if (stampShareId) Stamp(*street, id);
        // The cache is keyed by text; a share without an id is kept under the empty text.
        AddShareStreetData(id.value_or(""), std::move(street));
    }
    return true;
}
