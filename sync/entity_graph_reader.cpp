/*
 * Turns entity-graph JSON into entities. FromJsonValue and ListFromJsonValue reset the nesting
 * depth and call JsonToEntity. JsonToEntity answers back-references by number from a scope, hands
 * "$reference" objects to HandleReferencedObject, resolves the type member to a class and gets the
 * instance through FindObject. FindObject caches instances per type and identity text in
 * FObjectMap and otherwise asks the OnFindObject handler. FillEntity then walks the object's
 * members, matching each through ResolveMember and converting it through LoadJsonProperty.
 * References that cannot be met during the read are queued as deferred items for
 * TryResolveReference, which needs both ends already in FObjectMap or from
 * OnTryResolveFromDatabase.
 */
#include "sync/entity_graph_reader.h"

#include "platform/json/json_helpers.h"
#include "platform/rtl/conversions.h"
#include "sync/entity_graph_names.h"
#include "sync/json_value_adapters.h"

#include <QDateTime>
#include <QTime>
#include <QUuid>
#include <cmath>
#include <limits>

namespace vorn::sync {

using orm::ColumnType;
using orm::IJsonObjectPtr;
using orm::IJsonValuePtr;
using orm::MemberDescriptor;
using orm::MemberKind;
using orm::TJsonValueType;
using orm::json::raiseIncompatible;

// The member a JSON name resolved to. StoreValue writes through the property's setter when there
// is a property, else straight into the member.
struct TCustomJsonDeserializer::Target {
    const MemberDescriptor* member = nullptr;
    // The public property the name resolved to; none when it named the stored field.
    const orm::PropertyDescriptor* property = nullptr;

    // LoadJsonProperty passes this name to JsonToSimpleMemberValue as the JSON name, so the Base64
    // list is matched against it.
    QString name() const { return property ? property->name : member->name; }
};

namespace {

// Counts entity nesting for the lifetime of a scope. The constructor undoes its own increment
// before raising, because the destructor does not run after a throwing constructor. The destructor
// decrements on every exit, exceptions included. Copying is deleted so that no copy can decrement
// twice.
class NestingGuard {
public:
    explicit NestingGuard(int& depth) : m_depth(depth) {
        if (++m_depth > kMaxEntityNesting) {
            --m_depth;
            raiseIncompatible(
                QStringLiteral("Entity objects nest deeper than %1 levels").arg(kMaxEntityNesting));
        }
    }
    ~NestingGuard() { --m_depth; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;

private:
    int& m_depth;
};

// An integral number written with a fraction or exponent ("7.0", "1E3"), as
// this system's own writer writes every number; nullopt for anything else.
std::optional<double> integralFloat(const orm::IJsonValue& value) {
    if (value.ValueType() != TJsonValueType::Float) return std::nullopt;
    const double d = value.FloatValue();
    // "1E3" gives 1000.0; "7.5", infinity and NaN give nullopt.
    if (!std::isfinite(d) || d != std::trunc(d)) return std::nullopt;
    return d;
}

// Both bounds are inclusive and exact in a double: 2147483647.0 fits, 2147483648.0 does not.
bool fitsInt32(double d) {
    return d >= std::numeric_limits<qint32>::min() && d <= std::numeric_limits<qint32>::max();
}

// Used for proxy and blob keys. Arrays, objects and null give an invalid QVariant.
QVariant jsonToVariant(const orm::IJsonValue& value) {
    switch (value.ValueType()) {
    case TJsonValueType::String:
        return value.StringValue();
    case TJsonValueType::Integer:
        return QVariant(value.IntValue());
    case TJsonValueType::Float:
        return QVariant(value.FloatValue());
    case TJsonValueType::Boolean:
        return QVariant(value.BoolValue());
    default:
        return QVariant();
    }
}

// Date text of entity-graph JSON. Beyond the service's forms, the empty text
// (the writer's form of no date) and a time of day alone ("hh:nn:ss.zzz", the
// writer's form of a time member) are read, so the writer's output reads back.
bool readDateText(const QString& text, QDateTime& result) {
    const QString trimmed = text.trimmed();
    // Whitespace-only text counts as empty. The invalid QDateTime becomes a null QTime in the Time
    // case.
    if (trimmed.isEmpty()) {
        result = QDateTime();
        return true;
    }
    if (orm::json::TryJsonTextToDateTime(trimmed, result)) return true;
    // The formats go from most to least precise, so "08:30" matches only "HH:mm".
    for (const char* format : {"HH:mm:ss.zzz", "HH:mm:ss", "HH:mm"}) {
        const QTime time = QTime::fromString(trimmed, QLatin1String(format));
        if (time.isValid()) {
            // A bare time is put on the JSON origin's date in UTC, so the Time case gets the same
            // time back through .time().
            result = QDateTime(orm::json::DateTimeOrigin().date(), time, Qt::UTC);
            return true;
        }
    }
    return false;
}

// The GUID of an identity text (with or without braces); a conversion error
// for anything else.
QUuid identityOf(const QString& text) {
    const std::optional<QUuid> id = json::parseGuid(text);
    if (!id) throw EConvertError(QStringLiteral("'%1' is not a valid GUID value").arg(text));
    return *id;
}

// Key of FObjectMap: the local type name, a dot and the identity text exactly as written. For
// example, "IBF_File" with "X" gives "TIBF_File.X", so braces and letter case are part of the key.
QString objectKey(const QString& typeName, const QString& id) {
    return XAFTypeNameToLocalTypeName(typeName) + u'.' + id;
}

} // namespace

TCustomJsonDeserializer::TCustomJsonDeserializer(const orm::TMappingExplorer& explorer,
                                                 orm::TJsonSettings settings)
    : FExplorer(explorer), FSettings(std::move(settings)) {
    // Text members under these JSON names hold Base64 and are matched case-insensitively; see the
    // Text case of JsonToSimpleMemberValue.
    uuencodePropertyNames << QStringLiteral("FileMeasures") << QStringLiteral("FileProposals")
                          << QStringLiteral("MeasureLibrary");
}

TCustomJsonDeserializer::~TCustomJsonDeserializer() {
    // FEntities also holds instances supplied by OnFindObject. They are deleted with the reader
    // only when m_ownsEntities is set.
    if (m_ownsEntities) qDeleteAll(FEntities);
}

QString TCustomJsonDeserializer::XAFTypeNameToLocalTypeName(const QString& typeName) {
    return sync::XAFTypeNameToLocalTypeName(typeName);
}

orm::Entity* TCustomJsonDeserializer::FromJsonValue(const IJsonValuePtr& value) {
    // Each read starts from depth zero with a fresh scope, so reference numbers never carry over
    // from one document to the next.
    m_depth = 0;
    Scope scope;
    return JsonToEntity(scope, value);
}

QList<orm::Entity*> TCustomJsonDeserializer::ListFromJsonValue(const IJsonValuePtr& value) {
    m_depth = 0;
    QList<orm::Entity*> result;
    // Anything but an array gives an empty list. Elements that are not objects, have no type, or
    // name an unknown type are skipped.
    if (!value || value->ValueType() != TJsonValueType::Array) return result;
    const orm::IJsonArrayPtr array = value->ArrayValue();
    Scope scope;
    // One scope serves all elements, so a later element can refer by number to an earlier one.
    for (int i = 0; i < array->Count(); ++i)
        if (orm::Entity* e = JsonToEntity(scope, array->Get(i))) result.append(e);
    return result;
}

qint32 TCustomJsonDeserializer::ReferenceNumber(const IJsonValuePtr& value, const QString& name) const {
    double number = 0;
    // A number such as 7.0 is taken as 7; other kinds go through IntValue.
    if (const std::optional<double> integral = integralFloat(*value))
        number = *integral;
    else
        number = static_cast<double>(value->IntValue()); // raises for every other kind
    // Integers beyond 32 bits raise here too, for example 3000000000.
    if (!fitsInt32(number))
        raiseIncompatible(
            QStringLiteral("(%1): Reference number %2 out of range").arg(name, value->StringValue()));
    return static_cast<qint32>(number);
}

orm::Entity* TCustomJsonDeserializer::JsonToEntity(Scope& scope, const IJsonValuePtr& value) {
    // Null, numbers, strings and arrays give no entity and raise nothing.
    if (!value || value->ValueType() != TJsonValueType::Object) return nullptr;
    // The guard lasts to the end of this call, so each object nested through FillEntity,
    // LoadReference or LoadList and back into JsonToEntity adds one level.
    NestingGuard nesting(m_depth);
    const IJsonObjectPtr object = value->ObjectValue();

    // An unknown number gives null, not an error, and any other members of the back-reference
    // object are ignored.
    if (const IJsonValuePtr ref = object->FindProp(FSettings.RefProperty))
        return scope.value(ReferenceNumber(ref, FSettings.RefProperty), nullptr);
    // Checked before the type, so such an object is found by its key rather than built from its
    // members.
    if (object->FindProp(ReferenceProperty())) return HandleReferencedObject(object);

    const IJsonValuePtr type = object->FindProp(FSettings.TypeProperty);
    if (!type) return nullptr;
    if (type->ValueType() != TJsonValueType::String)
        raiseIncompatible(QStringLiteral("(%1): Expected a type name").arg(FSettings.TypeProperty));
    const QString typeName = type->StringValue();
    // A type this program has no class for gives nothing: a list skips the
    // element, a reference stays empty, and the rest of the document is read.
    const orm::EntityDescriptor* cls = FindClassByTypeName(FExplorer, typeName);
    if (!cls) return nullptr;

    Scope ownScope; // a self-contained object numbers its contents afresh
    // Numbers declared inside a self-contained object go into ownScope and vanish when this call
    // returns. They cannot clash with numbers outside, and references inside cannot reach numbers
    // outside.
    Scope& current = object->FindProp(SelfContainedProperty()) ? ownScope : scope;

    // Without an identity there is no instance to fill: the object gives nothing.
    if (!object->FindProp(IdProperty())) return nullptr;
    orm::Entity* entity = FindObject(*cls, object, typeName);
    // Filled through the descriptor of the actual instance, which may be a subclass of cls, so
    // subclass members in the document are found as well.
    FillEntity(current, *entity, FExplorer.descriptorOf(*entity), object);
    // Also reached for an instance already in FObjectMap, so OnEntityCreated may fire more than
    // once for one entity.
    DoEntityCreated(entity);
    return entity;
}

orm::Entity* TCustomJsonDeserializer::FindObject(const orm::EntityDescriptor& cls,
                                                 const IJsonObjectPtr& object, const QString& typeName) {
    const IJsonValuePtr idValue = object->FindProp(IdProperty());
    if (idValue->ValueType() != TJsonValueType::String)
        raiseIncompatible(QStringLiteral("(ID): Expected a GUID text in an object of type %1").arg(typeName));
    const QString idText = idValue->StringValue();
    // Parsed before the map lookup, so a malformed identity raises even when the key is already
    // known.
    const QUuid id = identityOf(idText);

    const QString key = objectKey(typeName, idText);
    // A second object with the same type name and identity text gets the same instance, and
    // FillEntity fills it again from that object.
    if (orm::Entity* known = FObjectMap.value(key, nullptr)) return known;
    if (!OnFindObject) raiseIncompatible(QStringLiteral("OnFindObject not assigned"));

    orm::Entity* found = nullptr;
    // The handler sets found. A subclass of cls is accepted below.
    OnFindObject(*this, &cls, idText, found);
    // The instance is filled through cls's members: anything else would be misread.
    if (!found) raiseIncompatible(QStringLiteral("No object supplied for %1 %2").arg(cls.className, idText));
    const orm::EntityDescriptor* actual = FExplorer.classOf(*found);
    if (!actual || !actual->inheritsFrom(cls))
        raiseIncompatible(QStringLiteral("Object supplied for %1 %2 is of class %3")
                              .arg(cls.className, idText, actual ? actual->className : QStringLiteral("?")));
    const QUuid existing = FExplorer.GetIdValue(*found);
    // An instance without identity, such as a new one, is accepted; a later ID member gives it the
    // document's identity.
    if (!existing.isNull() && existing != id)
        raiseIncompatible(QStringLiteral("Object supplied for %1 %2 has the ID %3")
                              .arg(cls.className, idText, json::formatGuid(existing)));
    FObjectMap.insert(key, found);
    return found;
}

void TCustomJsonDeserializer::FillEntity(Scope& scope, orm::Entity& entity, const orm::EntityDescriptor& cls,
                                         const IJsonObjectPtr& object) {
    // FindObject has already parsed this same text, so the optional always holds a value here.
    const QUuid identity = *json::parseGuid(object->FindProp(IdProperty())->StringValue());
    for (int i = 0; i < object->PropCount(); ++i) {
        const QString name = object->PropName(i);
        // These markers describe structure, not members, so they are not stored.
        if (name == FSettings.TypeProperty || name == FSettings.RefProperty ||
            name == SelfContainedProperty())
            continue;
        const IJsonValuePtr value = object->PropValue(i);
        // Members are read in document order. A back-reference to this number that comes earlier
        // in the same scope has already given null.
        if (name == FSettings.RefIdProperty) {
            const qint32 number = ReferenceNumber(value, name);
            if (scope.contains(number))
                raiseIncompatible(QStringLiteral("Duplicate %1 %2").arg(FSettings.RefIdProperty).arg(number));
            scope.insert(number, &entity);
            continue;
        }
        Target target;
        // Names with no member, or with only a computed property, are skipped without error.
        if (!ResolveMember(cls, name, target)) continue;
        if (target.member->kind == MemberKind::Id) {
            // The identity was fixed when the instance was found; a second,
            // different "ID" (or "id") would move a managed entity.
            const QVariant v = JsonToSimpleMemberValue(*target.member, name, value);
            // The value must equal the identity fixed in FindObject. The same GUID written with or
            // without braces passes, since JsonToSimpleMemberValue adds the braces.
            if (v.toUuid() != identity)
                raiseIncompatible(QStringLiteral("Conflicting %1 \"%2\" in an object with ID %3")
                                      .arg(name, value->StringValue(), json::formatGuid(identity)));
            StoreValue(entity, target, v);
            continue;
        }
        LoadJsonProperty(scope, entity, target, value);
    }
}

bool TCustomJsonDeserializer::ResolveMember(const orm::EntityDescriptor& cls, const QString& name,
                                            Target& target) const {
    // Search order for "Tags": field "Tags", property "Tags", field "_Tags", property "_Tags", and
    // finally field "FTags" below.
    for (const QString& candidate : {name, u'_' + name}) {
        if (const MemberDescriptor* field = cls.findField(candidate)) {
            target = Target{field, nullptr};
            return true;
        }
        if (const orm::PropertyDescriptor* property = cls.findProperty(candidate)) {
            // A computed property ends the whole search, so the later candidates "_name" and
            // "Fname" are not tried.
            if (!property->member) return false; // computed: nothing to store
            target = Target{property->member, property};
            return true;
        }
    }
    // Members without a property of their name ("Tags", "AuditScriptDatas")
    // are written under their field name less "F"; find them the same way.
    if (const MemberDescriptor* field = cls.findField(u'F' + name)) {
        target = Target{field, nullptr};
        return true;
    }
    return false;
}

void TCustomJsonDeserializer::LoadJsonProperty(Scope& scope, orm::Entity& entity, const Target& target,
                                               const IJsonValuePtr& value) {
    const MemberDescriptor& member = *target.member;
    switch (member.kind) {
    case MemberKind::Reference:
        LoadReference(scope, entity, target, value);
        return;
    case MemberKind::List:
        LoadList(scope, entity, target, value);
        return;
    case MemberKind::Id:
    case MemberKind::Value:
        // Null clears only nullable members. For the others, null goes on to
        // JsonToSimpleMemberValue, which gives a default or raises depending on the column type.
        if (member.nullable && value->ValueType() == TJsonValueType::Null)
            StoreValue(entity, target, QVariant());
        else
            StoreValue(entity, target, JsonToSimpleMemberValue(member, target.name(), value));
        return;
    }
}

void TCustomJsonDeserializer::LoadReference(Scope& scope, orm::Entity& entity, const Target& target,
                                            const IJsonValuePtr& value) {
    orm::Entity* result = nullptr;
    switch (value->ValueType()) {
    case TJsonValueType::Object:
        // The proxy object is checked for its class and member and raises if they are missing, but
        // the reference is still set to null.
        if (value->ObjectValue()->FindProp(FSettings.ProxyProperty))
            (void)ProxyInfoFromJson(value); // a lazy object without a loader loads nothing
        else
            result = JsonToEntity(scope, value);
        break;
    case TJsonValueType::Array:
    case TJsonValueType::Null:
        break;
    // A scalar under a property name is stored as null.
    default:
        // Reached under the stored field itself, the member accepts only these kinds.
        if (!target.property)
            raiseIncompatible(QStringLiteral("(Proxy): Expected JSON Object, Array or Null"));
        break;
    }
    // The reference is overwritten in every case, so an unknown type or a missing identity in the
    // nested object clears it.
    StoreValue(entity, target, QVariant::fromValue<orm::Entity*>(result));
}

void TCustomJsonDeserializer::LoadList(Scope& scope, orm::Entity& entity, const Target& target,
                                       const IJsonValuePtr& value) {
    const TJsonValueType kind = value->ValueType();
    if (kind == TJsonValueType::Array) {
        // The list as it stands (loaded first when the entity came from the
        // store) is emptied and refilled in place.
        JsonToList(scope, FExplorer.GetList(entity, *target.member), value->ArrayValue());
        return;
    }
    // A list property cannot be assigned: other values leave it as it is.
    if (target.property) return;
    // Under the stored field, a proxy object is checked; it, any other object and null all leave
    // the list empty.
    if (kind == TJsonValueType::Object && value->ObjectValue()->FindProp(FSettings.ProxyProperty))
        (void)ProxyInfoFromJson(value);
    else if (kind != TJsonValueType::Object && kind != TJsonValueType::Null)
        raiseIncompatible(QStringLiteral("(Proxy): Expected JSON Object, Array or Null"));
    FExplorer.GetList(entity, *target.member).clearEntities();
}

void TCustomJsonDeserializer::JsonToList(Scope& scope, orm::ListProxyBase& list,
                                         const orm::IJsonArrayPtr& array) {
    // Cleared first, so the document gives the new order. Elements for which JsonToEntity gives
    // null are dropped.
    list.clearEntities();
    for (int i = 0; i < array->Count(); ++i)
        if (orm::Entity* element = JsonToEntity(scope, array->Get(i)))
            list.appendEntity(element); // an element of another class is not taken
}

QVariant TCustomJsonDeserializer::JsonToSimpleMemberValue(const MemberDescriptor& member,
                                                          const QString& jsonName,
                                                          const IJsonValuePtr& value) const {
    const TJsonValueType kind = value->ValueType();
    switch (member.columnType) {
    case ColumnType::Boolean:
        if (kind != TJsonValueType::Boolean)
            raiseIncompatible(member.name + QStringLiteral(": (Boolean): Not a JSON boolean"));
        return QVariant(value->BoolValue());

    // DateTime and Time parse alike. JSON null gives an invalid stamp, which becomes a null
    // QDateTime or a null QTime.
    case ColumnType::DateTime:
    case ColumnType::Time: {
        QDateTime stamp;
        if (kind == TJsonValueType::String) {
            if (!readDateText(value->StringValue(), stamp))
                throw EConvertError(
                    QStringLiteral("'%1' is not a valid date and time").arg(value->StringValue()));
        } else if (kind != TJsonValueType::Null) {
            raiseIncompatible(QStringLiteral("(TDateTime): Not a JSON String"));
        }
        if (member.columnType == ColumnType::Time) return QVariant(stamp.isValid() ? stamp.time() : QTime());
        return QVariant(stamp);
    }

    case ColumnType::Guid: {
        // Null gives the null GUID.
        if (kind == TJsonValueType::Null) return QVariant(QUuid());
        if (kind != TJsonValueType::String)
            raiseIncompatible(QStringLiteral("(TGUID): Not a JSON String or NULL"));
        QString text = value->StringValue();
        // "abc" becomes "{abc}"; text that already starts with "{" is passed on unchanged.
        if (!text.startsWith(u'{')) text = u'{' + text + u'}';
        const std::optional<QUuid> id = json::parseGuid(text);
        if (!id)
            throw EConvertError(QStringLiteral("'%1' is not a valid GUID value").arg(value->StringValue()));
        return QVariant(*id);
    }

    case ColumnType::Integer:
        if (kind == TJsonValueType::Integer) return QVariant(static_cast<qint32>(value->IntValue()));
        if (kind == TJsonValueType::String) return QVariant(StrToInt(value->StringValue()));
        // A float counts only when integral and in range. Booleans, null, 7.5 and 3E9 all give 0
        // without error.
        if (const std::optional<double> d = integralFloat(*value); d && fitsInt32(*d))
            return QVariant(static_cast<qint32>(*d));
        return QVariant(qint32(0));

    case ColumnType::Int64:
        if (kind == TJsonValueType::Integer) return QVariant(value->IntValue());
        if (kind == TJsonValueType::String)
            return QVariant(static_cast<qint64>(StrToInt64(value->StringValue())));
        // 9.2e18 is just below 2^63 (about 9.22e18), so the cast cannot overflow.
        if (const std::optional<double> d = integralFloat(*value); d && std::fabs(*d) < 9.2e18)
            return QVariant(static_cast<qint64>(*d));
        return QVariant(qint64(0));

    case ColumnType::Double:
        if (kind == TJsonValueType::Integer) return QVariant(static_cast<double>(value->IntValue()));
        if (kind == TJsonValueType::Float) return QVariant(value->FloatValue());
        if (kind == TJsonValueType::String) return QVariant(StrToFloat(value->StringValue()));
        // Booleans, null and other kinds give 0.0 without error.
        return QVariant(0.0);

    case ColumnType::Enumeration: {
        std::optional<qint64> ordinal;
        if (kind == TJsonValueType::String) {
            const QString name = value->StringValue();
            // Names match case-insensitively, and the ordinal is the index. For example, names
            // {"Low","High"} with "high" give 1.
            for (qsizetype i = 0; i < member.enumNames.size() && !ordinal; ++i)
                if (member.enumNames.at(i).compare(name, Qt::CaseInsensitive) == 0) ordinal = i;
            if (!ordinal)
                raiseIncompatible(QStringLiteral("%1: \"%2\" is not a value of %3")
                                      .arg(member.name, name, member.enumTypeName));
        } else if (kind == TJsonValueType::Integer) {
            ordinal = value->IntValue();
        } else if (const std::optional<double> d = integralFloat(*value)) {
            // An integral float outside 32 bits becomes -1, so the range check below raises.
            ordinal = fitsInt32(*d) ? static_cast<qint64>(*d) : -1;
        } else {
            // Booleans, null and non-integral floats give ordinal 0 without error.
            return QVariant(0);
        }
        // With two names, ordinal 2 raises, and so does -1.
        if (*ordinal < 0 || *ordinal >= member.enumNames.size())
            raiseIncompatible(QStringLiteral("%1: %2 is not an ordinal of %3")
                                  .arg(member.name, value->StringValue(), member.enumTypeName));
        return QVariant(static_cast<int>(*ordinal));
    }

    case ColumnType::Text:
        switch (kind) {
        case TJsonValueType::String: {
            const QString text = value->StringValue();
            // Only the listed names are decoded from Base64; there the literal text "null" stands
            // for an empty string.
            if (!uuencodePropertyNames.contains(jsonName, Qt::CaseInsensitive)) return QVariant(text);
            if (text == QLatin1String("null")) return QVariant(QString());
            return QVariant(orm::json::Base64ToText(text));
        }
        case TJsonValueType::Integer:
            return QVariant(QString::number(value->IntValue()));
        case TJsonValueType::Float:
            // Floats become text through FloatToStr, booleans "true" or "false", and null, arrays
            // and objects the empty text.
            return QVariant(FloatToStr(value->FloatValue()));
        case TJsonValueType::Boolean:
            return QVariant(value->BoolValue() ? QStringLiteral("true") : QStringLiteral("false"));
        default:
            return QVariant(QString());
        }
    }
    // Reached only for column types the switch does not handle.
    throw orm::EMemberTypeNotSupported(
        QStringLiteral("Cannot serialize/deserialize member \"%1.%2\". Unsupported type: %3")
            .arg(member.declaringClass ? member.declaringClass->className : QString(), member.name,
                 member.typeName));
}

void TCustomJsonDeserializer::StoreValue(orm::Entity& entity, const Target& target,
                                         const QVariant& value) const {
    // A value the member refuses (an entity of another class, say) is dropped
    // and the read goes on.
    try {
        if (target.property) {
            // A read-only property silently keeps its value.
            if (target.property->isWritable()) target.property->setter(entity, value);
        } else {
            FExplorer.SetMemberValue(entity, *target.member, value);
        }
    } catch (const Exception&) {
    }
}

void TCustomJsonDeserializer::DoEntityCreated(orm::Entity* entity) {
    // The handler runs before the entity is recorded, and it runs on every call.
    if (OnEntityCreated) OnEntityCreated(*this, entity);
    // m_built keeps FEntities free of duplicates when an identity appears more than once.
    if (!m_built.contains(entity)) {
        m_built.insert(entity);
        FEntities.append(entity);
    }
}

// Builds the same key form as FindObject, so a "$reference" to an entity already read in this
// document resolves at once.
orm::Entity* TCustomJsonDeserializer::ResolveAlias(const QString& typeName, const QString& key) const {
    return FObjectMap.value(objectKey(typeName, key), nullptr);
}

orm::Entity* TCustomJsonDeserializer::HandleReferencedObject(const IJsonObjectPtr& object) {
    const IJsonValuePtr indicator = object->FindProp(ReferenceProperty());
    if (!indicator) raiseIncompatible(QStringLiteral("Missing $reference"));
    const QString kind = indicator->StringValue();
    // Matched exactly, while ProxyInfoFromJson compares the list indicator case-insensitively.
    if (kind != FSettings.ProxySingleIndicator && kind != FSettings.ProxyListIndicator)
        raiseIncompatible(QStringLiteral("Invalid $reference indicator"));

    const IJsonValuePtr ownerClass = object->FindProp(FSettings.ProxyClassProperty);
    if (!ownerClass) raiseIncompatible(QStringLiteral("Missing proxy class"));
    const IJsonValuePtr ownerMember = object->FindProp(FSettings.ProxyMemberProperty);
    if (!ownerMember) raiseIncompatible(QStringLiteral("Missing proxy member"));
    const IJsonValuePtr ownerId = object->FindProp(FSettings.RefIdProperty);
    if (!ownerId) raiseIncompatible(QStringLiteral("Missing ID"));
    const IJsonValuePtr type = object->FindProp(FSettings.TypeProperty);
    if (!type) raiseIncompatible(QStringLiteral("Missing $type"));
    const IJsonValuePtr key = object->FindProp(FSettings.ProxyKeyProperty);
    if (!key) raiseIncompatible(QStringLiteral("Missing key"));

    const QString typeName = type->StringValue();
    const QString keyText = key->StringValue();
    if (orm::Entity* known = ResolveAlias(typeName, keyText)) return known;

    orm::Entity* found = nullptr;
    if (OnFindObject) {
        // The handler looks the key up as an identity and may store a new
        // entity under it: a key that is no GUID would store one without identity.
        (void)identityOf(keyText);
        // The class passed is null when the type name resolves to no class.
        OnFindObject(*this, FindClassByTypeName(FExplorer, typeName), keyText, found);
    }
    if (found) return found;

    // The result is null for now: LoadReference stores null and JsonToList skips the element. The
    // item records both ends for TryResolveReference.
    auto item = std::make_unique<TDeferredLoadItem>();
    // Both type names are mapped to local form so that the item's keys match objectKey's form in
    // FObjectMap.
    item->className = XAFTypeNameToLocalTypeName(ownerClass->StringValue());
    item->classMemberName = ownerMember->StringValue();
    item->classKeyName = ownerId->StringValue();
    item->isListMember = kind == FSettings.ProxyListIndicator;
    item->itemType = XAFTypeNameToLocalTypeName(typeName);
    item->itemKey = keyText;
    FDeferredLoadItems.push_back(std::move(item));
    return nullptr;
}

const TDeferredLoadItem& TCustomJsonDeserializer::DeferredLoadListGet(int index) const {
    if (index < 0 || index >= DeferredLoadListCount())
        throw EArgumentOutOfRangeException(QStringLiteral("Argument out of range: index %1, count %2")
                                               .arg(index)
                                               .arg(DeferredLoadListCount()));
    return *FDeferredLoadItems[static_cast<size_t>(index)];
}

// Matched by address; an item not in the list is ignored. Erasing destroys the item, so the
// reference passed no longer points to it afterwards.
void TCustomJsonDeserializer::DeferredLoadListRemoveItem(const TDeferredLoadItem& item) {
    for (auto it = FDeferredLoadItems.begin(); it != FDeferredLoadItems.end(); ++it)
        if (it->get() == &item) {
            FDeferredLoadItems.erase(it);
            return;
        }
}

bool TCustomJsonDeserializer::TryResolveReference(const TDeferredLoadItem& item) {
    // Same key form as objectKey, built from names already mapped. The database handler is asked
    // only when the map has no entry.
    orm::Entity* entity = FObjectMap.value(item.itemType + u'.' + item.itemKey, nullptr);
    if (!entity && OnTryResolveFromDatabase) OnTryResolveFromDatabase(*this, item, entity);
    if (!entity) return false;
    // The owner must have been read by this reader; otherwise the call raises.
    orm::Entity* owner = FObjectMap.value(item.className + u'.' + item.classKeyName, nullptr);
    if (!owner) raiseIncompatible(QStringLiteral("Member not found"));
    const orm::EntityDescriptor& cls = FExplorer.descriptorOf(*owner);

    Target target;
    QStringList names{item.classMemberName};
    // "_name" is tried for list members only.
    if (item.isListMember) names.append(u'_' + item.classMemberName);
    bool resolved = false;
    for (const QString& name : names) {
        // For each name the property comes before the field, the reverse of ResolveMember's order.
        if (const orm::PropertyDescriptor* p = cls.findProperty(name); p && p->member) {
            target = Target{p->member, p};
            resolved = true;
            break;
        }
        if (const MemberDescriptor* m = cls.findField(name)) {
            target = Target{m, nullptr};
            resolved = true;
            break;
        }
    }
    // An unknown member name answers false and raises nothing.
    if (!resolved) return false;
    if (item.isListMember) {
        if (target.member->kind != MemberKind::List) raiseIncompatible(QStringLiteral("Invalid value type"));
        // Appended after any elements the list already holds.
        FExplorer.GetList(*owner, *target.member).appendEntity(entity);
        return true;
    }
    if (target.member->kind != MemberKind::Reference) raiseIncompatible(QStringLiteral("Invalid value type"));
    // True even when StoreValue drops the value.
    StoreValue(*owner, target, QVariant::fromValue<orm::Entity*>(entity));
    return true;
}

TJsonProxyInfo TCustomJsonDeserializer::ProxyInfoFromJson(const IJsonValuePtr& value) const {
    if (!value || value->ValueType() != TJsonValueType::Object)
        raiseIncompatible(QStringLiteral("(ProxyInfo): Expected JSON Object"));
    const IJsonObjectPtr object = value->ObjectValue();
    const IJsonValuePtr proxy = object->FindProp(FSettings.ProxyProperty);
    if (!proxy) raiseIncompatible(QStringLiteral("(ProxyInfo): Proxy property not found"));
    const IJsonValuePtr cls = object->FindProp(FSettings.ProxyClassProperty);
    if (!cls) raiseIncompatible(QStringLiteral("(ProxyInfo): ProxyClass property not found"));
    const IJsonValuePtr member = object->FindProp(FSettings.ProxyMemberProperty);
    if (!member) raiseIncompatible(QStringLiteral("(ProxyInfo): ProxyMember property not found"));
    TJsonProxyInfo info;
    // Any text other than the list indicator, compared case-insensitively, means a single
    // reference.
    info.isList = proxy->StringValue().compare(FSettings.ProxyListIndicator, Qt::CaseInsensitive) == 0;
    info.className = cls->StringValue();
    info.memberName = member->StringValue();
    // Without a key member, info.key stays an invalid QVariant.
    if (const IJsonValuePtr key = object->FindProp(FSettings.ProxyKeyProperty))
        info.key = jsonToVariant(*key);
    return info;
}

TJsonBlobInfo TCustomJsonDeserializer::BlobInfoFromJson(const IJsonValuePtr& value) const {
    if (!value || value->ValueType() != TJsonValueType::Object)
        raiseIncompatible(QStringLiteral("(BlobInfo): Not a JSON object"));
    const IJsonObjectPtr object = value->ObjectValue();
    const IJsonValuePtr cls = object->FindProp(FSettings.BlobClassProperty);
    if (!cls) raiseIncompatible(QStringLiteral("(BlobInfo): ProxyClass property not found"));
    const IJsonValuePtr member = object->FindProp(FSettings.BlobMemberProperty);
    if (!member) raiseIncompatible(QStringLiteral("(BlobInfo): ProxyMember property not found"));
    // The blob member must exist, but its content is not read here.
    if (!object->FindProp(FSettings.BlobProperty))
        raiseIncompatible(QStringLiteral("(BlobInfo): Blob property not found"));
    TJsonBlobInfo info;
    info.className = cls->StringValue();
    info.memberName = member->StringValue();
    if (const IJsonValuePtr key = object->FindProp(FSettings.BlobKeyProperty)) info.key = jsonToVariant(*key);
    return info;
}

// Presents a json::Value through the IJsonValue interface the reader works on.
IJsonValuePtr TTarvickJsonDeserializer::Wrap(const json::Value& value) {
    return TJsonValueWrapper::View(value);
}

void TTarvickJsonDeserializer::RaiseWrongClass(const orm::Entity& entity, const QString& expected) const {
    // Looks the class up in the default explorer, not in the reader's own.
    const orm::EntityDescriptor* actual = orm::TMappingExplorer::Default().classOf(entity);
    raiseIncompatible(QStringLiteral("Expected an entity of class %1, found %2")
                          .arg(expected, actual ? actual->className : QStringLiteral("?")));
}

} // namespace vorn::sync
