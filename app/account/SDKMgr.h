// SDKMgr: the one bridge to the host's native side. Calls go out by method name; answers
// come back as {"key","msg"} JSON through CallBack on the object "SDKMgr" (the phone's
// activity, or the desktop native host), and go to the callback registered under the key.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/core/ComponentSingleton.h"
#include "app/core/Singleton.h"

namespace engine {
class TypeRegistry;
}

class SDKMgr : public ComponentSingleton<SDKMgr> {
public:
    using Answer = std::function<void(const std::string&)>;

    // Callbacks by key; created on first registration. The first registration of a key
    // stays for the life of the app.
    std::unique_ptr<std::map<std::string, Answer>> funcDir;

    void Call(const std::string& key);
    void Call(const std::string& key, const std::string& message);
    void RegisterCallFunc(const std::string& key, Answer action);
    // The native side's answer: {"key": ..., "msg": ...}.
    void CallBack(const std::string& message);
    void ReadCilpBoard(Answer callback);
    // Opens a sugar block's link in the in-app web view.
    void JumpLink(int type, const std::string& link);
    void OnInit() {}
    void SetAlias() {}

protected:
    void Start() override;

private:
    bool hostReady_ = false;
};

// Makes SDKMgr's CallBack reachable by name (the native side's message path).
void RegisterAccountTypes(engine::TypeRegistry& types);

class NotificationSender {
public:
    virtual ~NotificationSender() = default;
    virtual void SendNotification(const std::string& /*title*/, const std::string& /*text*/,
                                  int /*day*/, int /*hour*/, int /*minute*/, int /*second*/,
                                  int /*repatTime*/, const std::string& /*intentData*/,
                                  bool /*isRepat*/, const std::string& /*channelId*/,
                                  const std::string& /*smallIcon*/,
                                  const std::string& /*largeIcon*/) {}
};

class AndroidNotificationSender : public NotificationSender {};

class iOSNotificationSender : public NotificationSender {
public:
    void SendNotification(const std::string&, const std::string&, int, int, int, int, int,
                          const std::string&, bool, const std::string&, const std::string&,
                          const std::string&) override {}
};

// The desktop's notification daemon through notify-send, when it is installed: the texts
// are its arguments (no shell). Only notices for now are shown; a delay is not kept.
class DesktopNotificationSender : public NotificationSender {
public:
    void SendNotification(const std::string& title, const std::string& text, int day, int hour,
                          int minute, int second, int repatTime, const std::string& intentData,
                          bool isRepat, const std::string& channelId, const std::string& smallIcon,
                          const std::string& largeIcon) override;
    // The program, found on PATH; settable for tests.
    void SetProgram(std::string program) { program_ = std::move(program); }

private:
    std::string program_ = "notify-send";
};

// Headless: keeps what it was asked to show.
class RecordingNotificationSender : public NotificationSender {
public:
    struct Sent {
        std::string title, text;
    };
    void SendNotification(const std::string& title, const std::string& text, int, int, int, int,
                          int, const std::string&, bool, const std::string&, const std::string&,
                          const std::string&) override {
        sent.push_back({title, text});
    }
    std::vector<Sent> sent;
};

// Notices the user gets outside the app's screens. The sender is the host's: the desktop's
// with a display, the recorder otherwise (and until one is set).
class NotificationMgr : public Singleton<NotificationMgr> {
public:
    void SetSender(std::unique_ptr<NotificationSender> sender) { sender_ = std::move(sender); }
    NotificationSender& sender();
    // Shows it now, with a log line.
    void Notify(const std::string& title, const std::string& text);

private:
    std::unique_ptr<NotificationSender> sender_;
};
