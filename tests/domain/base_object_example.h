#pragma once

// A small entity written the way the audit entities are: private fields,
// public properties following the setter convention, one description.

#include "domain/base_object.h"
#include "domain/metadata.h"

#include <array>

namespace vorn::domaintest {

class TDEX_Item;

class TDEX_Folder : public TBOBaseObject {
    VORN_ENTITY(TDEX_Folder)
public:
    TDEX_Folder() = default;

    const QString& Name() const { return FName; }
    void SetName(const QString& value) { SetField(FName, value, QStringLiteral("Name")); }
    QList<TDEX_Item*>& Items() { return FItems.get(); }

    void UpdateAdapter(const QString& propertyName, bool changed) override {
        reports << QStringLiteral("%1=%2").arg(propertyName).arg(changed ? 1 : 0);
    }
    QStringList reports;

    int renames = 0;
    int touches = 0;

    QUuid ID;

private:
    QString FName;
    ListProxy<TDEX_Item> FItems;
};

class TDEX_Item : public TBOBaseObject {
    VORN_ENTITY(TDEX_Item)
public:
    TDEX_Folder* _Folder() { return FFolder.get(); }
    void Set_Folder(TDEX_Folder* value) { SetReference(FFolder, value, QStringLiteral("_Folder")); }
    const Nullable<double>& Width() const { return FWidth; }
    void SetWidth(const Nullable<double>& value) { SetField(FWidth, value, QStringLiteral("Width")); }
    QString GetClassIdentifier() override { return FClassIdentifier; }
    QString Greeting() const { return QStringLiteral("hello"); }

    void UpdateAdapter(const QString& propertyName, bool changed) override {
        reports << QStringLiteral("%1=%2").arg(propertyName).arg(changed ? 1 : 0);
    }
    QStringList reports;

    QUuid ID;

private:
    QString FClassIdentifier;
    Nullable<double> FWidth;
    Proxy<TDEX_Folder> FFolder;
    std::array<Nullable<double>, 70> FF;
    std::array<Nullable<bool>, 50> FB;
    std::array<Nullable<QString>, 50> FS100_;
};

// A settings-like record: setters only assign, one field named unlike its member.
class TDEX_Settings : public TBOBaseObject {
    VORN_ENTITY(TDEX_Settings)
public:
    void UpdateAdapter(const QString& propertyName, bool) override { reports << propertyName; }
    QStringList reports;
    QUuid ID;
    QString IBLITE_Password;
    qint32 FUsageCounter = 0;
};

// Carries the anchor marker but is not an entity: never the anchor class.
class TDEX_Marker : public TBOBaseObject {
    VORN_ENTITY(TDEX_Marker)
};

} // namespace vorn::domaintest
