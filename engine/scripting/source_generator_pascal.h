#pragma once

// The Pascal dialect's source generator: parameter texts, member headers,
// event-handler routines, the form directive and the uses clause in Pascal.

#include "engine/scripting/source_generator.h"

namespace vorn {

class TreVozozaRefactor : public TraDizediRefactor {
public:
    using TraDizediRefactor::DeclareRoutine;
    using TraDizediRefactor::TraDizediRefactor;

    // "var AName: string; ACount: Integer = 0": by-reference marks, names
    // ("Param<i>" when undescribed), types and defaults, separated by "; ".
    QString BuildMethodHint(const TatMethod& method) override;
    QString BuildRoutineHint(const TatRoutineInfo& routine) override;
    // ";"
    bool IsStatementEndChar(QChar c) override;
    // "function Name(params)" or "procedure Name(params)"; no result type.
    QString BuildMethodHeader(const TatMethod& method) override;
    // "property Name[indexes]"
    QString BuildPropertyDeclaration(const TatProperty& property) override;
    // Replaces "{$FORM ...}" in place, or writes it on a new first line.
    void UpdateFormHeader(const QString& formClass, const QString& fileName) override;
    // The line inside the routine's body: of the existing routine, or of a
    // new one written before the main block.
    std::int32_t DeclareRoutine(const TatRoutineInfo& routine) override;
    void AddUsedUnit(const QString& unitNames) override;

    // "procedure Name(a, b: T; var c);" or "function Name(...): T;".
    static QString BuildProcedureHeader(const TatRoutineInfo& routine);
};

} // namespace vorn
