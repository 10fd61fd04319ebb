#include "sync/catalog_item_reader.h"

#include "domain/store/local_database.h"
#include "platform/json/json_reader.h"
#include "sync/entity_graph_reader.h"

#include <QUuid>
#include <vector>

namespace vorn::sync {

orm::Entity* ReadCatalogItemGraph(const QByteArray& utf8Json) {
    const json::Value document = json::parse(utf8Json);
    TTarvickJsonDeserializer reader;
    std::vector<orm::Entity*> created;
    reader.OnFindObject = [&created](TCustomJsonDeserializer&, const orm::EntityDescriptor* cls,
                                     const QString& id, orm::Entity*& result) {
        // A server reference of a type unknown here stays unresolved.
        if (!cls) return;
        created.reserve(created.size() + 1);
        result = TDeSerializeStringToAreaItem::DoFindObject(*cls, QUuid(id));
        created.push_back(result);
    };
    try {
        return reader.FromJson(document);
    } catch (...) {
        // A document that fails half-way leaves no instance behind.
        for (orm::Entity* entity : created)
            delete entity;
        throw;
    }
}

void InstallCatalogItemReader() {
    SetAreaItemGraphReader(&ReadCatalogItemGraph);
}

} // namespace vorn::sync
