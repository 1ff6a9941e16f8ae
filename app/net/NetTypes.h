// Callback shapes shared by the transport and the service wrappers: every asynchronous
// operation reports through exactly one of a success and a failure callback.
#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

// A parsed JSON node; the wrappers hand on the whole response envelope as one.
using JsonValue = nlohmann::json;

using TextAction = std::function<void(const std::string&)>;
using BytesAction = std::function<void(const std::string& bytes)>;
using JsonAction = std::function<void(const JsonValue&)>;
using NetAction = std::function<void()>;
