/*
 * Turns an entity graph into entity-graph JSON through an abstract JSON factory. ToJsonValue
 * restarts the numbering and clears the entity-to-number map, then EntityToJson walks the members
 * recursively. Each entity gets a type header and a fresh number, and any later visit of the same
 * entity in that call becomes a reference object holding that number. Value members go through the
 * per-column-type converters set up in the constructor, or through SimpleMemberValueToJson, while
 * references and lists recurse through ObjectToJson. A DepthGuard bounds the recursion, and the
 * map is cleared however the call ends.
 */
#include "sync/entity_graph_writer.h"

#include "domain/metadata.h"
#include "platform/json/json_error.h"
#include "platform/json/json_helpers.h"
#include "sync/entity_graph_names.h"
#include "sync/json_value_adapters.h"

#include <QDateTime>
#include <QTime>
#include <QUuid>

namespace vorn::sync {

using orm::ColumnType;
using orm::IJsonValuePtr;
using orm::MemberDescriptor;
using orm::MemberKind;

namespace {

// A member without a declaring class gives an empty class part, so the message names it as
// ".Price".
[[noreturn]] void unsupported(const MemberDescriptor& member, const QString& typeName) {
    const QString className = member.declaringClass ? member.declaringClass->className : QString();
    throw orm::EMemberTypeNotSupported(
        QStringLiteral("Cannot serialize/deserialize member \"%1.%2\". Unsupported type: %3")
            .arg(className, member.name, typeName));
}

// Restores the nesting count however the member walk ends.
class DepthGuard {
public:
    // On passing kMaxEntityNesting the guard undoes its own increment before throwing, because the
    // destructor never runs for an object whose constructor threw.
    explicit DepthGuard(int& depth) : m_depth(depth) {
        if (++m_depth > kMaxEntityNesting) {
            --m_depth;
            throw json::EJsonWriteError(
                QStringLiteral("Entity graph nests deeper than %1 entities").arg(kMaxEntityNesting));
        }
    }
    ~DepthGuard() { --m_depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    int& m_depth;
};

} // namespace

TTarvickCustomJsonSerializer::TTarvickCustomJsonSerializer(const orm::TMappingExplorer& explorer,
                                                           orm::TJsonSettings settings)
    : FExplorer(explorer), FSettings(std::move(settings)) {
    // Converters take the writer as an argument instead of capturing it, so they reach Factory()
    // only when a value is written, after the subclass is fully built.
    auto dates = [](TTarvickCustomJsonSerializer& writer, const MemberDescriptor&, const QVariant& value) {
        return writer.DateToJson(value);
    };
    FConverters[ColumnType::DateTime] = dates;
    FConverters[ColumnType::Time] = dates;
    FConverters[ColumnType::Boolean] = [](TTarvickCustomJsonSerializer& writer, const MemberDescriptor&,
                                          const QVariant& value) {
        return value.toBool() ? writer.Factory().CreateTrue() : writer.Factory().CreateFalse();
    };
    FConverters[ColumnType::Guid] = [](TTarvickCustomJsonSerializer& writer, const MemberDescriptor&,
                                       const QVariant& value) {
        const QUuid id = value.toUuid();
        // A null QUuid is written as JSON null rather than as formatted text.
        if (id.isNull()) return writer.Factory().CreateNull();
        return writer.Factory().CreateString(json::formatGuid(id));
    };
    // SimpleMemberValueToJson Base64-encodes Text members with these stored-field names; the list
    // is private, so only this constructor fills it.
    uuencodePropertyNames << QStringLiteral("FFileMeasures") << QStringLiteral("FFileProposals")
                          << QStringLiteral("FMeasureLibrary");
}

TTarvickCustomJsonSerializer::~TTarvickCustomJsonSerializer() = default;

// Every value the writer builds comes from this one factory, so all of them belong to one model
// and can be nested through Add and AddProp.
orm::IJsonFactory& TTarvickCustomJsonSerializer::Factory() {
    // Made on first use: the subclass's factory is not reachable from the constructor.
    if (!FJsonFactory) FJsonFactory = CreateJsonFactory();
    return *FJsonFactory;
}

// Numbering restarts for each document. For example, if A references B and B references A, A gets
// 1, B gets 2, and B's member that points back is written as a reference to 1.
IJsonValuePtr TTarvickCustomJsonSerializer::ToJsonValue(orm::Entity* entity) {
    FCurId = 0;
    FObjectMap.clear();
    m_depth = 0;
    IJsonValuePtr result;
    try {
        result = EntityToJson(entity, true, false);
    } catch (...) {
        FObjectMap.clear(); // no addresses outlive the call
        throw;
    }
    FObjectMap.clear();
    return result;
}

// Nested entities never carry the self-contained marker, and all of their members are written.
IJsonValuePtr TTarvickCustomJsonSerializer::ObjectToJson(orm::Entity* object) {
    return EntityToJson(object, false, false);
}

IJsonValuePtr TTarvickCustomJsonSerializer::ReferenceToJson(qint32 number) {
    orm::IJsonObjectPtr ref = Factory().CreateObject();
    ref->AddProp(FSettings.RefProperty, Factory().CreateNumber(number));
    return ref;
}

IJsonValuePtr TTarvickCustomJsonSerializer::EntityToJson(orm::Entity* entity, bool selfContained,
                                                         bool idOnly) {
    if (!entity) return Factory().CreateNull();
    // Checking the map before building anything lets a repeated entity, or a cycle, end in a
    // reference object instead of recursing again.
    if (auto it = FObjectMap.constFind(entity); it != FObjectMap.cend()) return ReferenceToJson(*it);

    const orm::EntityDescriptor& d = FExplorer.descriptorOf(*entity);
    DepthGuard depth(m_depth);
    // The entity is registered before its members are walked, so references back to it from inside
    // resolve to this number. An id-only stub registers its entity too, so a later full visit of
    // it in the same document is written as a reference to the stub.
    FObjectMap.insert(entity, ++FCurId);
    orm::IJsonObjectPtr object = Factory().CreateObject();
    object->AddProp(FSettings.TypeProperty, Factory().CreateString(XAFEntityName(d.className)));
    object->AddProp(FSettings.RefIdProperty, Factory().CreateNumber(FCurId));
    if (selfContained) object->AddProp(SelfContainedProperty(), Factory().CreateTrue());

    // Filters run in order: the case-insensitive excluded names, then (for stubs) every field
    // except IdProperty(), compared with case, then MobileNoSync. SyncOIDOnly references are
    // written as id stubs.
    for (const MemberDescriptor* member : d.members()) {
        if (excludedPropertyNames.contains(member->fieldName, Qt::CaseInsensitive)) continue;
        if (idOnly && member->fieldName != IdProperty()) continue;
        if (member->attribute<MobileNoSyncAttribute>()) continue;
        if (member->attribute<SyncOIDOnlyAttribute>()) {
            object->AddProp(JsonMemberName(member->fieldName), IDValueToJson(*entity, *member));
            continue;
        }
        AddObjectProperty(object, *entity, *member);
    }
    return object;
}

void TTarvickCustomJsonSerializer::AddObjectProperty(const orm::IJsonObjectPtr& object, orm::Entity& owner,
                                                     const MemberDescriptor& member) {
    IJsonValuePtr value;
    switch (member.kind) {
    case MemberKind::Id:
    case MemberKind::Value: {
        const QVariant v = FExplorer.GetMemberValue(owner, member);
        // Only nullable members turn an invalid or null value into JSON null. A non-nullable
        // member with a null value still goes through its converter, so an empty Integer is
        // written as 0.
        if (member.nullable && (!v.isValid() || v.isNull()))
            value = Factory().CreateNull();
        else if (auto c = FConverters.find(member.columnType); c != FConverters.end())
            value = c->second(*this, member, v);
        else
            value = SimpleMemberValueToJson(member, v);
        break;
    }
    case MemberKind::Reference:
        // Loads the target when it is not loaded yet, so the document carries it in full.
        value = ObjectToJson(FExplorer.GetReference(owner, member));
        break;
    case MemberKind::List:
        value = ListToJson(owner, member);
        break;
    }
    object->AddProp(JsonMemberName(member.fieldName), value);
}

IJsonValuePtr TTarvickCustomJsonSerializer::ListToJson(orm::Entity& owner, const MemberDescriptor& member) {
    orm::IJsonArrayPtr array = Factory().CreateArray();
    orm::ListProxyBase& list = FExplorer.GetList(owner, member);
    // Elements are read by index each time: writing one may load other members,
    // never this list, but an index stays valid where an iterator might not.
    for (qsizetype i = 0; i < list.entityCount(); ++i)
        array->Add(ObjectToJson(list.entityAt(i)));
    return array;
}

IJsonValuePtr TTarvickCustomJsonSerializer::IDValueToJson(orm::Entity& owner,
                                                          const MemberDescriptor& member) {
    // Only references can be written as id stubs; value and list members raise. A null reference
    // comes out as JSON null.
    if (member.kind != MemberKind::Reference) unsupported(member, member.typeName);
    return EntityToJson(FExplorer.GetReference(owner, member), false, true);
}

IJsonValuePtr TTarvickCustomJsonSerializer::SimpleMemberValueToJson(const MemberDescriptor& member,
                                                                    const QVariant& value) {
    switch (member.columnType) {
    case ColumnType::Integer:
    case ColumnType::Int64:
    case ColumnType::Double:
        // All numeric column types pass through double.
        return Factory().CreateNumber(value.toDouble());
    case ColumnType::Enumeration: {
        const int ordinal = value.toInt();
        // In name mode the ordinal indexes enumNames. With names A, B, C, ordinal 2 gives "C",
        // while ordinal 3 or -1 raises.
        if (FSettings.EnumMode == orm::TJsonEnumMode::Ordinal) return Factory().CreateNumber(ordinal);
        if (ordinal < 0 || ordinal >= member.enumNames.size())
            unsupported(member,
                        QStringLiteral("%1 (no value name for ordinal %2)")
                            .arg(member.enumTypeName.isEmpty() ? member.typeName : member.enumTypeName)
                            .arg(ordinal));
        return Factory().CreateString(member.enumNames.at(ordinal));
    }
    case ColumnType::Text: {
        const QString text = value.toString();
        if (uuencodePropertyNames.contains(member.fieldName, Qt::CaseInsensitive))
            return Factory().CreateString(orm::json::TextToBase64(text));
        return Factory().CreateString(text);
    }
    case ColumnType::Boolean:
    case ColumnType::DateTime:
    case ColumnType::Time:
    case ColumnType::Guid:
        // All four types are registered in the constructor, so at() finds them.
        return FConverters.at(member.columnType)(*this, member, value);
    }
    // Column types that no case handles fall through to here and raise.
    unsupported(member, member.typeName);
}

// Writes the key of a proxy object: numbers of any width become double, and a type not listed
// raises with its numeric type id.
IJsonValuePtr TTarvickCustomJsonSerializer::VariantToJson(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return Factory().CreateNull();
    switch (value.userType()) {
    case QMetaType::Bool:
        return value.toBool() ? Factory().CreateTrue() : Factory().CreateFalse();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Float:
    case QMetaType::Double:
        return Factory().CreateNumber(value.toDouble());
    case QMetaType::QDateTime:
    case QMetaType::QDate:
    case QMetaType::QTime:
        return DateToJson(value);
    case QMetaType::QString:
        return Factory().CreateString(value.toString());
    case QMetaType::QUuid:
        return Factory().CreateString(json::formatGuid(value.toUuid()));
    default:
        throw orm::EVariantTypeNotSupported(
            QStringLiteral("Could not convert variant of type %1 to a Json value").arg(value.userType()));
    }
}

IJsonValuePtr TTarvickCustomJsonSerializer::DateToJson(const QVariant& value) {
    // An invalid date or time leaves stamp as a null QDateTime, and that is what
    // DateTimeToJsonText receives for no value.
    QDateTime stamp;
    switch (value.userType()) {
    case QMetaType::QTime:
        // A time of day is a value on the day-count origin.
        if (value.toTime().isValid())
            stamp = QDateTime(orm::json::DateTimeOrigin().date(), value.toTime(), Qt::UTC);
        break;
    case QMetaType::QDate:
        if (value.toDate().isValid()) stamp = QDateTime(value.toDate(), QTime(0, 0), Qt::UTC);
        break;
    default:
        stamp = value.toDateTime();
        break;
    }
    return Factory().CreateString(orm::json::DateTimeToJsonText(stamp));
}

IJsonValuePtr TTarvickCustomJsonSerializer::ProxyInfoToJson(const TJsonProxyInfo& info) {
    orm::IJsonObjectPtr object = Factory().CreateObject();
    object->AddProp(
        FSettings.ProxyProperty,
        Factory().CreateString(info.isList ? FSettings.ProxyListIndicator : FSettings.ProxySingleIndicator));
    // The key goes through VariantToJson, so a key of an unsupported type abandons the whole proxy
    // object.
    object->AddProp(FSettings.ProxyKeyProperty, VariantToJson(info.key));
    object->AddProp(FSettings.ProxyClassProperty, Factory().CreateString(info.className));
    object->AddProp(FSettings.ProxyMemberProperty, Factory().CreateString(info.memberName));
    return object;
}

std::unique_ptr<orm::IJsonFactory> TTarvickJsonSerializer::CreateJsonFactory() {
    return std::make_unique<TTarvickJsonFactory>();
}

// AdapterNode raises unless the value was made by this writer's factory.
QString TTarvickJsonSerializer::Unwrap(const IJsonValuePtr& value) {
    return EntityGraphJsonText(AdapterNode(value));
}

QString TTarvickJsonSerializer::ToJson(orm::Entity* entity) {
    return Unwrap(ToJsonValue(entity));
}

QString TTarvickJsonSerializer::ToJson(const TJsonProxyInfo& info) {
    return Unwrap(ProxyInfoToJson(info));
}

} // namespace vorn::sync
