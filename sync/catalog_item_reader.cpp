#include "sync/catalog_item_reader.h"

#include "domain/store/local_database.h"
#include "platform/json/json_reader.h"
#include "platform/orm/mapping_explorer.h"
#include "sync/entity_graph_reader.h"

#include <QSet>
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
    orm::Entity* root = nullptr;
    try {
        root = reader.FromJson(document);
    } catch (...) {
        // A document that fails half-way leaves no instance behind.
        for (orm::Entity* entity : created)
            delete entity;
        throw;
    }
    // The caller frees the graph it is handed; an instance the document made
    // but the graph does not reach (a value its member refused, a reference
    // written over) is freed here.
    const std::vector<orm::Entity*> graph = orm::TMappingExplorer::Default().GraphOf(root);
    const QSet<orm::Entity*> reached(graph.begin(), graph.end());
    for (orm::Entity* entity : created)
        if (!reached.contains(entity)) delete entity;
    return root;
}

void InstallCatalogItemReader() {
    SetAreaItemGraphReader(&ReadCatalogItemGraph);
}

} // namespace vorn::sync
