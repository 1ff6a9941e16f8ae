// The versioned schema; migrate() brings any older database up to date at start.
#pragma once

#include "server/Db.h"

namespace server {

int schemaVersion();
void migrate(Database& db);

}  // namespace server
