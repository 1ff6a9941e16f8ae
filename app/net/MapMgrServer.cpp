// MapMgr's server calls: the map endpoints wrapped with the envelope rule.
#include "app/account/UserMgr.h"
#include "app/core/Log.h"
#include "app/net/Envelope.h"
#include "app/net/HttpMgr.h"
#include "app/net/MapSync.h"
#include "app/street/model/MapMgr.h"

namespace {
// Adapts a JSON callback pair to the single text callback HttpMgr takes. The body goes through
// Envelope::Apply, so an exchange that succeeded at the HTTP level can still end in fail.
TextAction Wrap(MapMgr::JsonCallback success, MapMgr::TextCallback fail) {
    return [success = std::move(success), fail = std::move(fail)](const std::string& text) {
        Envelope::Apply(text, success, fail);
    };
}
}  // namespace

void MapMgr::GetMap(const std::string& accountId, JsonCallback success, TextCallback fail) {
    // fail is copied into Wrap, not moved, because the same call also passes it as the transport
    // failure. Argument order is unspecified, so a move could leave the other use empty.
    HttpMgr::Instance()->GetMap(accountId, Wrap(std::move(success), fail), fail);
}

void MapMgr::UpdateMap(const std::string& mapData, const std::string& accountId,
                       JsonCallback success, TextCallback fail) {
    MapSync* sync = MapSync::Instance();
    // The empty check matters while userData.accountId is empty too: "" would otherwise equal ""
    // and count as the user's own map.
    const bool own = !accountId.empty() && accountId == UserMgr::Instance().userData.accountId;
    if (own && sync->uploadsBlocked()) {
        // The server's copy has not been fetched yet: this map must not replace it.
        if (fail) fail("地图同步中，请稍后再试");
        // Returns before BeginUpload, so there is no sequence to settle. fail has already run,
        // inside the caller's own call.
        return;
    }
    // For another account's map, 0 is only a filler: settled ignores it when own is false.
    const int seq = own ? sync->BeginUpload(accountId) : 0;
    // Pairs EndUpload with the BeginUpload above. It keeps the account id the upload began with,
    // so a change of user while the request is out does not alter what is reported. Each outcome
    // below must call it once.
    auto settled = [seq, own, accountId](bool ok) {
        if (own) MapSync::Instance()->EndUpload(seq, ok, accountId);
    };
    HttpMgr::Instance()->UpdateMap(
        mapData, accountId,
        [success, fail, settled](const std::string& text) {
            // These handlers capture by reference, so they are valid only while this callback runs
            // and must not be stored.
            Envelope::Apply(
                text,
                [&](const nlohmann::json& doc) {
                    // Settled before the caller is told, so a success callback that saves again
                    // starts with this upload already closed.
                    settled(true);
                    if (success) success(doc);
                },
                [&](const std::string& msg) {
                    // A refusal in the envelope counts as a failed upload, just like a transport
                    // failure.
                    settled(false);
                    if (fail) fail(msg);
                });
        },
        [fail, settled](const std::string& msg) {
            settled(false);
            if (fail) fail(msg);
        });
}

void MapMgr::AddSugar(const std::string& accountId, int label, const std::string& sugarName,
                      const std::string& sugarUrl, int type, const std::string& overtime,
                      const std::string& sugarId, JsonCallback success, TextCallback fail) {
    HttpMgr::Instance()->AddSugar(accountId, label, sugarName, sugarUrl, type, overtime, sugarId,
                                  Wrap(std::move(success), fail), fail);
}

void MapMgr::GetShareStreet(const std::string& accountId, JsonCallback success, TextCallback fail) {
    // Does what Wrap does, but logs the raw body first, so a refused answer is logged as well.
    HttpMgr::Instance()->GetShareStreet(
        accountId,
        [success = std::move(success), fail](const std::string& text) {
            Log::Verbose("分享街区的数据" + text);
            Envelope::Apply(text, success, fail);
        },
        fail);
}

void MapMgr::ViewMap(const std::string& accountId, bool viewed, JsonCallback success,
                     TextCallback fail) {
    HttpMgr::Instance()->ViewMap(accountId, viewed, Wrap(std::move(success), fail), fail);
}

void MapMgr::DeleteShareRecord(long long id, std::function<void()> success, TextCallback fail) {
    // A delete's success callback carries no body, so there is no envelope to apply and the HTTP
    // verdict alone decides. fail is used once here and can be moved.
    HttpMgr::Instance()->DeleteShareRecord(
        id,
        [success = std::move(success)] {
            Log::Print("删除街区分享的记录成功");
            if (success) success();
        },
        std::move(fail));
}

void MapMgr::GetShareSugar(const std::string& accountId, JsonCallback success, TextCallback fail) {
    HttpMgr::Instance()->GetShareSugar(accountId, Wrap(std::move(success), fail), fail);
}

namespace {
// Fetches the signed-in user's shared streets and fills them into maps, then calls one of the two
// callbacks, dropping any error text. maps is held by reference across the request, so it must
// outlive it.
void FetchShares(MapMgr& maps, bool stampShareId, std::function<void()> success,
                 std::function<void()> fail) {
    maps.GetShareStreet(
        UserMgr::Instance().userData.accountId,
        [&maps, stampShareId, success, fail](const nlohmann::json& doc) {
            std::string why;
            // The result is kept rather than tested at once, so that the placed shares are settled
            // even when a street could not be read.
            const bool read = maps.FillShareStreets(doc, stampShareId, &why);
            // A share placed before the app last stopped is on the street, not in the tray.
            MapSync::Instance()->SettlePlacedShares();
            // A street that cannot be read ends the fill; its caller waits for one answer.
            if (!read) {
                Log::PrintErr(why);
                if (fail) fail();
                return;
            }
            if (success) success();
        },
        [fail](const std::string&) {
            if (fail) fail();
        });
}
}  // namespace

void MapMgr::UpdateShareStreetData(std::function<void()> success, std::function<void()> fail) {
    FetchShares(*this, true, std::move(success), std::move(fail));
}

void MapMgr::FirstFillShareStreetData(std::function<void()> done) {
    // done serves as both outcomes: the caller goes on after a failure too and cannot tell the two
    // apart.
    FetchShares(*this, false, done, done);
}
