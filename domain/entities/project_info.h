#pragma once

// Project-level data of one audit file: a class identifier, expression texts,
// a dynamic-visibility text, notes and a bank of generic slots.

#include "domain/entities/entity_support.h"

namespace vorn {

class TIBF_ProjectInfo : public TBOBaseObject {
    VORN_ENTITY(TIBF_ProjectInfo)
public:
    QUuid ID;

    VORN_STORED_PROPERTY(Nullable<QString>, SExpressions1)
    VORN_STORED_PROPERTY(Nullable<QString>, SExpressions4)
    VORN_STORED_PROPERTY(Nullable<QString>, SExpressions5)
    VORN_PROPERTY(Nullable<QString>, DynamicVisibility)
    VORN_PROPERTY(Nullable<QString>, ClassIdentifier)
    VORN_STORED_PROPERTY(Nullable<QString>, SExpressions2)
    VORN_STORED_PROPERTY(Nullable<QString>, SExpressions3)
    VORN_SLOTS(Nullable<double>, "F", F, 30)
    VORN_SLOTS(Nullable<qint32>, "I", I, 30)
    VORN_DIRECT_SLOTS(Nullable<bool>, B, 30)
    VORN_SLOTS(Nullable<QString>, "S100_", S100, 30)
    VORN_PROPERTY(Nullable<QString>, S8000_1)
    VORN_STORED_PROPERTY(Nullable<QString>, SUnlimited_1)
    VORN_STORED_PROPERTY(Nullable<QString>, Notes)

public:
    // ClassIdentifier, or the empty text when it is null.
    QString GetClassIdentifier() override;
    QStringList GetSExpressions() override;
    std::unique_ptr<JSONDynamicVisibilities> GetDynamicVisibilities() override;
    void SetDynamicVisibilities(const JSONDynamicVisibilities* value) override;
};

} // namespace vorn
