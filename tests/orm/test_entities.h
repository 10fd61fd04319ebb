#pragma once

// Small entity classes that exercise every kind of member the mapping layer
// knows: identity, plain and nullable values, an enumeration, a slot family,
// references with and without declared join columns, and the three kinds of lists.

#include "platform/orm/entity_builder.h"

#include <QDateTime>
#include <QStringList>
#include <array>

namespace vorn::orm::test {

enum class TTstKind { First, Second, Third };

class TTST_Building;
class TTST_Area;
class TTST_Tag;
class TTST_Owner;

// Records the change reports of generated setters.
class TTST_Base : public Entity {
public:
    void UpdateAdapter(const QString& name, bool changed) {
        changes << QStringLiteral("%1:%2").arg(name).arg(changed);
    }
    QStringList changes;
};

class TTST_Owner : public TTST_Base {
    VORN_ENTITY(TTST_Owner)
public:
    QUuid ID;
    QString FName;
};

class TTST_File : public TTST_Base {
    VORN_ENTITY(TTST_File)
public:
    QUuid ID;
    QString FFileID;
    bool FLocked = false;
    qint32 FCount = 0;
    double FRatio = 0;
    QDateTime FLastModifiedDate;
    TTstKind FFileType = TTstKind::First;
    Nullable<QString> FNotes;
    Nullable<double> FWidth;
    Nullable<QUuid> FCompareID;
    Proxy<TTST_Building> FBuilding; // parent: SaveUpdate, Merge
    Proxy<TTST_Owner> FOwner;       // no cascade, no declared join column
    Proxy<TTST_Area> FMainArea;     // owned single part: Remove cascades
    ListProxy<TTST_Area> FAreas;    // mapped by TTST_Area.File, owned
    ListProxy<TTST_Tag> FTags;      // implicit column in the tag table, owned
    ListProxy<TTST_Tag> FLabels;    // declared foreign join column, owned

    TTST_Building* Building() { return FBuilding.get(); }
    QList<TTST_Area*>& Areas() { return FAreas.get(); }
};

class TTST_Building : public TTST_Base {
    VORN_ENTITY(TTST_Building)
public:
    QUuid ID;
    QString FAddress;
    ListProxy<TTST_File> FFiles; // not owned
};

class TTST_Area : public TTST_Base {
    VORN_ENTITY(TTST_Area)
public:
    QUuid ID;
    QString FName;
    Nullable<qint32> FAreaCount;
    Proxy<TTST_File> FFile;
    std::array<Nullable<double>, 10> FF;
    std::array<Nullable<qint32>, 5> FI;
    std::array<Nullable<bool>, 5> FB;
    std::array<Nullable<QString>, 5> FS100_;
    std::array<Nullable<QString>, 3> FSExpressions;

    Nullable<double> SquareFeet() const {
        return FF[0].HasValue() && FF[1].HasValue() ? Nullable<double>(FF[0].Value() * FF[1].Value())
                                                    : Nullable<double>();
    }
};

class TTST_Tag : public TTST_Base {
    VORN_ENTITY(TTST_Tag)
public:
    QUuid ID;
    QString FText;
};

// Derives from a mapped class and has a table of its own with the inherited members.
class TTST_SpecialFile : public TTST_File {
    VORN_ENTITY(TTST_SpecialFile)
public:
    QString FSpecial;
};

} // namespace vorn::orm::test
