#pragma once

// Builds entities from entity-graph JSON. The reader never creates an entity
// that carries an identity: for every object with an "ID" it asks its caller
// (OnFindObject) for the instance and fills that instance's members from the
// document. Identities met by one reader instance are remembered across every
// document it reads.

#include "platform/json/json_value.h"
#include "platform/orm/descriptor.h"
#include "platform/orm/json_support.h"
#include "platform/orm/mapping_explorer.h"
#include "sync/entity_graph_writer.h"
#include "sync/json_value_adapters.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

namespace vorn::sync {

class TCustomJsonDeserializer;

// One server reference that could not be resolved when it was read.
struct TDeferredLoadItem {
    QString className;       // owner type, mapped to the local name
    QString classMemberName; // owner member
    QString classKeyName;    // owner identifier text
    bool isListMember = false;
    QString itemType; // referenced type, mapped to the local name
    QString itemKey;  // referenced identifier text
};

// Lazy-blob information of a "$lazyblob" object.
struct TJsonBlobInfo {
    QString className;
    QString memberName;
    QVariant key;
};

// Supplies the local instance for an identity: an entity already known, or a
// new one (which the handler may store first). `objectClass` is none only for
// a server reference whose type is not known here.
using TFindObjectEvent =
    std::function<void(TCustomJsonDeserializer& sender, const orm::EntityDescriptor* objectClass,
                       const QString& objectID, orm::Entity*& resolvedObject)>;
using TObjectCreatedEvent = std::function<void(TCustomJsonDeserializer& sender, orm::Entity* object)>;
using TTryResolveEvent = std::function<void(TCustomJsonDeserializer& sender, const TDeferredLoadItem& item,
                                            orm::Entity*& resolvedObject)>;

class TCustomJsonDeserializer {
public:
    explicit TCustomJsonDeserializer(const orm::TMappingExplorer& explorer = orm::TMappingExplorer::Default(),
                                     orm::TJsonSettings settings = {});
    virtual ~TCustomJsonDeserializer();
    TCustomJsonDeserializer(const TCustomJsonDeserializer&) = delete;
    TCustomJsonDeserializer& operator=(const TCustomJsonDeserializer&) = delete;

    // Whether the reader deletes the entities it built when it is destroyed.
    // Entities supplied by OnFindObject normally belong to the caller.
    bool OwnsEntities() const { return m_ownsEntities; }
    void SetOwnsEntities(bool owns) { m_ownsEntities = owns; }

    TFindObjectEvent OnFindObject;
    TObjectCreatedEvent OnEntityCreated;
    TTryResolveEvent OnTryResolveFromDatabase;

    // The entity an entity object describes (or nothing: null, a back-reference
    // to an unknown number, an object without "ID").
    orm::Entity* FromJsonValue(const orm::IJsonValuePtr& value);
    // The entities of a list document, in array order; elements that give no
    // entity are skipped. Anything but an array gives an empty list.
    QList<orm::Entity*> ListFromJsonValue(const orm::IJsonValuePtr& value);

    TJsonProxyInfo ProxyInfoFromJson(const orm::IJsonValuePtr& value) const;
    TJsonBlobInfo BlobInfoFromJson(const orm::IJsonValuePtr& value) const;

    static QString XAFTypeNameToLocalTypeName(const QString& typeName);

    int DeferredLoadListCount() const { return static_cast<int>(FDeferredLoadItems.size()); }
    const TDeferredLoadItem& DeferredLoadListGet(int index) const;
    void DeferredLoadListRemoveItem(const TDeferredLoadItem& item);
    // Links a deferred reference once its entity is known (by this reader or
    // OnTryResolveFromDatabase); false when it still cannot be resolved.
    bool TryResolveReference(const TDeferredLoadItem& item);

    // Every entity built, in completion order, each once.
    const QList<orm::Entity*>& Entities() const { return FEntities; }

    // Member names whose text is Base64-decoded (compared without regard to case).
    QStringList uuencodePropertyNames;

private:
    using Scope = QHash<qint32, orm::Entity*>;
    struct Target; // a resolved member: the stored field or a property over it

    orm::Entity* JsonToEntity(Scope& scope, const orm::IJsonValuePtr& value);
    void FillEntity(Scope& scope, orm::Entity& entity, const orm::EntityDescriptor& cls,
                    const orm::IJsonObjectPtr& object);
    orm::Entity* FindObject(const orm::EntityDescriptor& cls, const orm::IJsonObjectPtr& object,
                            const QString& typeName);
    orm::Entity* HandleReferencedObject(const orm::IJsonObjectPtr& object);
    void JsonToList(Scope& scope, orm::ListProxyBase& list, const orm::IJsonArrayPtr& array);
    bool ResolveMember(const orm::EntityDescriptor& cls, const QString& name, Target& target) const;
    void LoadJsonProperty(Scope& scope, orm::Entity& entity, const Target& target,
                          const orm::IJsonValuePtr& value);
    void LoadReference(Scope& scope, orm::Entity& entity, const Target& target,
                       const orm::IJsonValuePtr& value);
    void LoadList(Scope& scope, orm::Entity& entity, const Target& target, const orm::IJsonValuePtr& value);
    QVariant JsonToSimpleMemberValue(const orm::MemberDescriptor& member, const QString& jsonName,
                                     const orm::IJsonValuePtr& value) const;
    void StoreValue(orm::Entity& entity, const Target& target, const QVariant& value) const;
    void DoEntityCreated(orm::Entity* entity);
    qint32 ReferenceNumber(const orm::IJsonValuePtr& value, const QString& name) const;
    orm::Entity* ResolveAlias(const QString& typeName, const QString& key) const;

    const orm::TMappingExplorer& FExplorer;
    orm::TJsonSettings FSettings;
    QHash<QString, orm::Entity*> FObjectMap; // object key -> entity; not owning
    QList<orm::Entity*> FEntities;
    QSet<orm::Entity*> m_built;
    bool m_ownsEntities = false;
    std::vector<std::unique_ptr<TDeferredLoadItem>> FDeferredLoadItems;
    int m_depth = 0;
};

// The reader the callers create: reads documents of the platform's JSON model.
class TTarvickJsonDeserializer final : public TCustomJsonDeserializer {
public:
    using TCustomJsonDeserializer::TCustomJsonDeserializer;

    // Presents a document node to the reader; the document stays the caller's.
    static orm::IJsonValuePtr Wrap(const json::Value& value);

    orm::Entity* FromJson(const json::Value& document) { return FromJsonValue(Wrap(document)); }
    QList<orm::Entity*> FromJsonList(const json::Value& document) {
        return ListFromJsonValue(Wrap(document));
    }
    // The entity of the document as T; raises orm::EIncompatibleJsonValueType
    // when the document describes an entity of another class.
    template <class T> T* FromJsonAs(const json::Value& document) {
        orm::Entity* entity = FromJson(document);
        if (!entity) return nullptr;
        T* typed = dynamic_cast<T*>(entity);
        if (!typed) RaiseWrongClass(*entity, QLatin1String(T::staticClassName()));
        return typed;
    }

private:
    [[noreturn]] void RaiseWrongClass(const orm::Entity& entity, const QString& expected) const;
};

} // namespace vorn::sync
