/*
 * Declares the two per-file information records, both derived from `TBOBaseObject`. Each starts
 * with an id and its own named properties, then repeats the same tail of slot families and
 * nullable text properties in the order `describeInfoRecordTail` registers them. The two records
 * differ in their own properties and in the sizes of the `F`, `I` and `B` slot families. Both
 * override the same accessor set: class identifier, expression list and dynamic visibility.
 */
#pragma once

// The client- and building-information records that each audit file owns.

#include "domain/entities/entity_support.h"

namespace vorn {

// Describes the slot families and trailing members both records share.
template <class C> void describeInfoRecordTail(orm::EntityBuilder<C>& b);

// Holds contact and mailing-address data. Its slot families are sized 30 (`F`), 30 (`I`), 30
// (`B`), 50 (`S100`) and 5 (`SExpressions`).
class TIBF_ClientInfo : public TBOBaseObject {
    VORN_ENTITY(TIBF_ClientInfo)
    friend void describeInfoRecordTail<TIBF_ClientInfo>(orm::EntityBuilder<TIBF_ClientInfo>&);

public:
    // Mapped as the key column `IBF_ClientInfo_ID` in `describe`.
    QUuid ID;

    // The declaration order of these properties matches the column order in `describe`. Keep the
    // two in step when adding members.
    VORN_PROPERTY(QString, PhoneBusiness)
    VORN_PROPERTY(QString, MailingCity)
    VORN_PROPERTY(QString, PhoneCell)
    VORN_PROPERTY(QString, PreferredName)
    VORN_PROPERTY(QString, MailingSuiteOrUnit)
    VORN_PROPERTY(QString, MailingState)
    VORN_PROPERTY(QString, Title)
    VORN_PROPERTY(QString, SuiteOrUnit)
    VORN_PROPERTY(QString, EmailPrimary)
    VORN_PROPERTY(QString, State)
    VORN_PROPERTY(QString, Company)
    VORN_PROPERTY(bool, MailingSameAsProperty)
    VORN_PROPERTY(QString, City)
    VORN_PROPERTY(QString, StreetAddress2)
    VORN_PROPERTY(QString, Zip)
    VORN_PROPERTY(QString, FirstName)
    VORN_PROPERTY(QString, LastName)
    VORN_PROPERTY(QString, PhoneHome)
    VORN_PROPERTY(QString, EmailSecondary)
    VORN_PROPERTY(QString, StreetAddress1)
    VORN_PROPERTY(QString, MailingStreetAddress1)
    VORN_PROPERTY(QString, WebAddress)
    VORN_PROPERTY(QString, MailingStreetAddress2)
    VORN_PROPERTY(QString, MailingZip)
    VORN_PROPERTY(QString, PhoneFax)
    VORN_SLOTS(Nullable<double>, "F", F, 30)
    VORN_SLOTS(Nullable<qint32>, "I", I, 30)
    VORN_DIRECT_SLOTS(Nullable<bool>, B, 30)
    VORN_SLOTS(Nullable<QString>, "S100_", S100, 50)
    VORN_SLOTS(Nullable<QString>, "SExpressions", SExpressions, 5)
    VORN_PROPERTY(Nullable<QString>, S8000_1)
    VORN_PROPERTY(Nullable<QString>, SUnlimited_1)
    VORN_PROPERTY(Nullable<QString>, ClassIdentifier)
    VORN_PROPERTY(Nullable<QString>, DynamicVisibility)
    VORN_PROPERTY(Nullable<QString>, Notes)

public:
    // The body is empty, so saving a client record does nothing extra here.
    void OnSaving() override;
    // ClassIdentifier when set and not empty, else "DefaultClientInfoMapping".
    QString GetClassIdentifier() override;
    // Returns only the non-empty expression slots, in slot order.
    QStringList GetSExpressions() override;
    std::unique_ptr<JSONDynamicVisibilities> GetDynamicVisibilities() override;
    // Stores the serialized form of `value` in the `DynamicVisibility` property.
    void SetDynamicVisibilities(const JSONDynamicVisibilities* value) override;
};

// Holds facility data. It has larger `F` (70) and `B` (50) families and a smaller `I` family (20)
// than the client record.
class TIBF_BuildingInfo : public TBOBaseObject {
    VORN_ENTITY(TIBF_BuildingInfo)
    friend void describeInfoRecordTail<TIBF_BuildingInfo>(orm::EntityBuilder<TIBF_BuildingInfo>&);

public:
    QUuid ID;

    // `TotalArea` and `YearBuilt` are nullable numbers, while the other named properties are plain
    // strings.
    VORN_PROPERTY(QString, FacilityLabel)
    VORN_PROPERTY(QString, ProposedPowerDensity)
    VORN_PROPERTY(Nullable<double>, TotalArea)
    VORN_PROPERTY(QString, BuildingType)
    VORN_PROPERTY(Nullable<qint32>, YearBuilt)
    VORN_PROPERTY(QString, BuildingStatus)
    VORN_SLOTS(Nullable<double>, "F", F, 70)
    VORN_SLOTS(Nullable<qint32>, "I", I, 20)
    VORN_DIRECT_SLOTS(Nullable<bool>, B, 50)
    VORN_SLOTS(Nullable<QString>, "S100_", S100, 50)
    VORN_SLOTS(Nullable<QString>, "SExpressions", SExpressions, 5)
    VORN_PROPERTY(Nullable<QString>, S8000_1)
    VORN_PROPERTY(Nullable<QString>, SUnlimited_1)
    VORN_PROPERTY(Nullable<QString>, ClassIdentifier)
    VORN_PROPERTY(Nullable<QString>, DynamicVisibility)
    VORN_PROPERTY(Nullable<QString>, Notes)

public:
    // ClassIdentifier when set and not empty, else "DefaultBuildingInfoMapping".
    QString GetClassIdentifier() override;
    QStringList GetSExpressions() override;
    // The returned object is parsed fresh from `DynamicVisibility`, and the caller owns it.
    std::unique_ptr<JSONDynamicVisibilities> GetDynamicVisibilities() override;
    void SetDynamicVisibilities(const JSONDynamicVisibilities* value) override;
};

} // namespace vorn
