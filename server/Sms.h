// Delivery of SMS codes: an outbox file for development and tests, or an HTTP gateway.
#pragma once

#include <memory>
#include <mutex>
#include <string>

namespace server {

class SmsSender {
public:
    virtual ~SmsSender() = default;
    // True when the code was handed over for delivery.
    virtual bool send(const std::string& phone, const std::string& code,
                      const std::string& time) = 0;
};

// Appends {"phone","code","time"} as one JSON line per code.
class OutboxSender final : public SmsSender {
public:
    explicit OutboxSender(std::string path) : path_(std::move(path)) {}
    bool send(const std::string& phone, const std::string& code, const std::string& time) override;

private:
    std::string path_;
    std::mutex mutex_;
};

// POSTs the same JSON object to the gateway URL; a 2xx answer counts as delivered.
class GatewaySender final : public SmsSender {
public:
    explicit GatewaySender(std::string url) : url_(std::move(url)) {}
    bool send(const std::string& phone, const std::string& code, const std::string& time) override;

private:
    std::string url_;
};

// No sender configured: every request fails, so no code is ever issued that nobody can read.
class NoSender final : public SmsSender {
public:
    bool send(const std::string&, const std::string&, const std::string&) override { return false; }
};

}  // namespace server
