// Uploaded files (avatars) behind one interface: a local folder for a single instance, or
// the database, so instances behind a load balancer need no shared volume.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "server/Db.h"

namespace server {

class FileStore {
public:
    virtual ~FileStore() = default;
    // Stores the bytes under a new name; throws std::runtime_error when they were not kept.
    virtual void put(const std::string& name, const std::string& bytes) = 0;
    virtual std::optional<std::string> get(const std::string& name) = 0;
    virtual void remove(const std::string& name) = 0;
};

std::unique_ptr<FileStore> makeFolderStore(const std::string& dir);
std::unique_ptr<FileStore> makeDatabaseStore(Database& db);

}  // namespace server
