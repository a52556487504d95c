#pragma once

#include "PgConnection.h"

#include <QString>

/// Dumps the database `params` name to `path` in pg_dump's custom format ("Fazer Backup..."). The
/// dump goes to a temporary file beside the target first, so that a failed backup never spoils
/// an older one. False when pg_dump could not run or failed.
bool DumpDatabase(const ConnectionParams &params, const QString &path);
