// The map service's model side: the cache of streets that friends shared with the user, and
// the step that fills it from the shared-street list the server answers with. The server
// calls themselves live with the network layer.
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <string_view>

#include "app/core/Singleton.h"
#include "app/street/model/MapData.h"
#include "app/street/model/OrderedMap.h"

class MapMgr : public Singleton<MapMgr> {
public:
    // Share record id -> the shared street, in the order received.
    OrderedMap<std::string, StreetPtr> shareStreetDatas;

    // An id already cached keeps its first street.
    void AddShareStreetData(const std::string& id, StreetPtr streetData);
    void RemoveStreetId(const std::string& shareid);
    // The first cached share with a group streetId; nullopt when none has it.
    NullableText GetShareId(const std::string& streetId) const;
    // Whether some cached share has a group of the street in streetData (false for an empty
    // or unreadable text).
    bool HasShareStreet(std::string_view streetData) const;
    // The street in streetData with every cell's shareMessageId set to id; null for an empty
    // text, and null with the reason in *error for a text that is not a street.
    static StreetPtr ToShareStreetData(std::string_view streetData, const NullableText& id,
                                       std::string* error = nullptr);

    // Fills the cache from a shared-street list answer ({"data":[{"id":..,"streetData":".."}]}),
    // stamping each street's cells with its share id when stampShareId. Stops at the first
    // street that cannot be read and returns false with the reason; earlier ones stay cached.
    bool FillShareStreets(const nlohmann::json& response, bool stampShareId,
                          std::string* error = nullptr);

    // Server calls, defined with the network layer (street_app). success receives the whole
    // parsed answer envelope, fail one message; exactly one of them is called.
    using JsonCallback = std::function<void(const nlohmann::json&)>;
    using TextCallback = std::function<void(const std::string&)>;
    void GetMap(const std::string& accountId, JsonCallback success, TextCallback fail);
    // Marks the local map not uploaded until the server confirms; a failed upload of the
    // signed-in user's map is retried.
    void UpdateMap(const std::string& mapData, const std::string& accountId, JsonCallback success,
                   TextCallback fail);
    void AddSugar(const std::string& accountId, int label, const std::string& sugarName,
                  const std::string& sugarUrl, int type, const std::string& overtime,
                  const std::string& sugarId, JsonCallback success, TextCallback fail);
    void GetShareStreet(const std::string& accountId, JsonCallback success, TextCallback fail);
    void ViewMap(const std::string& accountId, bool viewed, JsonCallback success,
                 TextCallback fail);
    void DeleteShareRecord(long long id, std::function<void()> success, TextCallback fail);
    void GetShareSugar(const std::string& accountId, JsonCallback success, TextCallback fail);
    // Fills the cache from the signed-in user's shared streets; exactly one callback runs.
    void UpdateShareStreetData(std::function<void()> success, std::function<void()> fail);
    // The main scene's first fill: the streets as they came, with no share id stamped on
    // their cells (a share record's id is not a message id). done runs once in every case.
    void FirstFillShareStreetData(std::function<void()> done);

    // A share record's id as the server's delete takes it; 0 when the text is not a whole
    // number above 0 (no such record exists).
    static long long ShareRecordId(const std::string& id);
};
