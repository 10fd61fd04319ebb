#pragma once

// The Basic dialect's source generator: parameter texts, event-handler
// routines, the form directive and the uses clause in Basic.

#include "engine/scripting/source_generator.h"

namespace vorn {

class TatBasicRefactor : public TraDizediRefactor {
public:
    using TraDizediRefactor::DeclareRoutine;
    using TraDizediRefactor::TraDizediRefactor;

    // "ByRef AName AS String, ACount AS Integer = 0".
    QString BuildMethodHint(const TatMethod& method) override;
    QString BuildRoutineHint(const TatRoutineInfo& routine) override;
    // A line break or ":".
    bool IsStatementEndChar(QChar c) override;
    // Replaces "#FORM ..." up to its line's end, or writes it on a new first line.
    void UpdateFormHeader(const QString& formClass, const QString& fileName) override;
    // The line inside the routine's body: of the existing routine, or of a
    // new one written before the main block.
    std::int32_t DeclareRoutine(const TatRoutineInfo& routine) override;
    void AddUsedUnit(const QString& unitNames) override;

    // "SUB Name(BYREF a, b AS Integer)" or "FUNCTION Name(...) AS T".
    static QString BuildRoutineHeading(const TatRoutineInfo& routine);
};

} // namespace vorn
