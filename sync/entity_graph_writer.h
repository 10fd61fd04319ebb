#pragma once

// Writes an entity and everything it reaches as entity-graph JSON: a
// "$typename"/"$id"/"$selfcontained" header, members named after their stored
// fields without the leading "F", every repeated entity as {"$ref": n}, members
// marked SyncOIDOnly as id stubs and members marked MobileNoSync left out.
// Lazy references and lists are loaded on the way.

#include "platform/orm/descriptor.h"
#include "platform/orm/json_support.h"
#include "platform/orm/mapping_explorer.h"

#include <QHash>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <map>
#include <memory>

namespace vorn::sync {

class TTarvickCustomJsonSerializer;

// Encodes a member value of one stored kind.
using TTarvickJsonTypeConverter = std::function<orm::IJsonValuePtr(
    TTarvickCustomJsonSerializer& writer, const orm::MemberDescriptor& member, const QVariant& value)>;

// Lazy-object information of a reference or list that is not loaded.
struct TJsonProxyInfo {
    bool isList = false;
    QString className;
    QString memberName;
    QVariant key;
};

// The document-building part; subclasses choose the JSON model (the factory)
// and the output form. One document per ToJson call, numbered from 1.
class TTarvickCustomJsonSerializer {
public:
    explicit TTarvickCustomJsonSerializer(
        const orm::TMappingExplorer& explorer = orm::TMappingExplorer::Default(),
        orm::TJsonSettings settings = {});
    virtual ~TTarvickCustomJsonSerializer();
    TTarvickCustomJsonSerializer(const TTarvickCustomJsonSerializer&) = delete;
    TTarvickCustomJsonSerializer& operator=(const TTarvickCustomJsonSerializer&) = delete;

    // Stored-field names never written (compared without regard to case).
    QStringList excludedPropertyNames;

    const orm::TJsonSettings& Settings() const { return FSettings; }
    orm::IJsonFactory& Factory();

    // The document of one entity (the top-level object carries "$selfcontained").
    orm::IJsonValuePtr ToJsonValue(orm::Entity* entity);
    // A lazy object {"$proxy", "key", "class", "member"} for the information alone.
    orm::IJsonValuePtr ProxyInfoToJson(const TJsonProxyInfo& info);
    // Date text of entity-graph JSON (the empty text for no value).
    orm::IJsonValuePtr DateToJson(const QVariant& value);

protected:
    virtual std::unique_ptr<orm::IJsonFactory> CreateJsonFactory() = 0;

private:
    orm::IJsonValuePtr ObjectToJson(orm::Entity* object);
    orm::IJsonValuePtr EntityToJson(orm::Entity* entity, bool selfContained, bool idOnly);
    void AddObjectProperty(const orm::IJsonObjectPtr& object, orm::Entity& owner,
                           const orm::MemberDescriptor& member);
    orm::IJsonValuePtr ListToJson(orm::Entity& owner, const orm::MemberDescriptor& member);
    orm::IJsonValuePtr IDValueToJson(orm::Entity& owner, const orm::MemberDescriptor& member);
    orm::IJsonValuePtr SimpleMemberValueToJson(const orm::MemberDescriptor& member, const QVariant& value);
    orm::IJsonValuePtr VariantToJson(const QVariant& value);
    orm::IJsonValuePtr ReferenceToJson(qint32 number);

    const orm::TMappingExplorer& FExplorer;
    std::map<orm::ColumnType, TTarvickJsonTypeConverter> FConverters;
    orm::TJsonSettings FSettings;
    QHash<const orm::Entity*, qint32> FObjectMap;
    qint32 FCurId = 0;
    int m_depth = 0;
    std::unique_ptr<orm::IJsonFactory> FJsonFactory;
    // Stored-field names whose text is written as Base64.
    QStringList uuencodePropertyNames;
};

// The writer the upload uses: text output over the platform's JSON document.
class TTarvickJsonSerializer final : public TTarvickCustomJsonSerializer {
public:
    using TTarvickCustomJsonSerializer::TTarvickCustomJsonSerializer;

    // Compact entity-graph JSON text of the entity's document. A failure
    // (unsupported member, a number JSON cannot hold, nesting beyond the
    // bound, a failed load) raises and abandons the whole document.
    QString ToJson(orm::Entity* entity);
    QString ToJson(const TJsonProxyInfo& info);

protected:
    std::unique_ptr<orm::IJsonFactory> CreateJsonFactory() override;

private:
    static QString Unwrap(const orm::IJsonValuePtr& value);
};

} // namespace vorn::sync
