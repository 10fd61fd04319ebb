#pragma once

// Connects the local store's catalog decoder to the entity-graph reader: the
// domain cannot depend on the synchronisation, so the reader is handed to it.

#include "platform/orm/entity.h"

#include <QByteArray>

namespace vorn::sync {

// Reads one entity-graph document (UTF-8) with a fresh reader whose
// OnFindObject hands out a new instance for every identity. Answers the root
// entity (owned by the caller) or none. Parse and read errors raise.
orm::Entity* ReadCatalogItemGraph(const QByteArray& utf8Json);

// Makes the local store decode catalog items with ReadCatalogItemGraph.
// Called once at start-up; nothing installs it implicitly.
void InstallCatalogItemReader();

} // namespace vorn::sync
