/*
 * Writes a code as one JSON object and hands it over, either as a line appended to a file or as
 * the body of an HTTP POST, and reports failure as false.
 */
#include "server/Sms.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

namespace server {
namespace {

std::string line(const std::string& phone, const std::string& code, const std::string& time) {
    // dump() without an indent escapes newlines inside strings, so the object stays on one line.
    return nlohmann::json{{"phone", phone}, {"code", code}, {"time", time}}.dump();
}

// libcurl takes any count other than size * n as a write error and fails the transfer.
size_t discard(char*, size_t size, size_t n, void*) {
    return size * n;
}

}  // namespace

bool OutboxSender::send(const std::string& phone, const std::string& code,
                        const std::string& time) {
    std::string text = line(phone, code, time) + "\n";
    std::lock_guard lock(mutex_);
    // One write() on an O_APPEND file keeps lines whole even with several instances.
    int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0) return false;
    // A short count is a failure just as -1 is.
    bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return ok;
}

bool GatewaySender::send(const std::string& phone, const std::string& code,
                         const std::string& time) {
    CURL* curl = curl_easy_init();
    if (!curl) return false;
    std::string body = line(phone, code, time);
    curl_slist* headers =
        curl_slist_append(nullptr, "Content-Type: application/json;charset=utf-8");
    curl_easy_setopt(curl, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // Makes the request a POST; libcurl keeps only the pointer, so body must outlive the perform
    // call.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
    // Keeps libcurl's timeouts from using signals, which would affect other threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
    CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    // An HTTP error still gives CURLE_OK: a 404 fails only on its status.
    return rc == CURLE_OK && status >= 200 && status < 300;
}

}  // namespace server
