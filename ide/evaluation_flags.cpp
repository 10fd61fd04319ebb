/*
 * Builds the names of the 20 evaluation flags of the Options check list, as a new list on each
 * call.
 */
#include "ide/evaluation_flags.h"

namespace vorn::ide {

QStringList EvaluationFlagNames() {
    // A name's position is its row in the check list, from importBasicFileData at 0 to
    // evaluateOnFTCallbackNoTransformations at 19, so inserting or moving an entry shifts every
    // flag after it and the list must stay in the list's order, not the project's.
    return {
        QStringLiteral("importBasicFileData"),
        QStringLiteral("importCompleteFileData"),
        QStringLiteral("isJSONResult"),
        QStringLiteral("evaluateOnAddToArea"),
        QStringLiteral("evaluateOnItemInfoButton"),
        QStringLiteral("evaluateOnItemInfoClose"),
        QStringLiteral("evaluateOnItemInfoOpen"),
        QStringLiteral("evaluateOnProposalCalculation"),
        QStringLiteral("evaluateOnItemInfoPropertyChange"),
        QStringLiteral("evaluateOnBeforeItemDeleting"),
        QStringLiteral("evaluateOnIsCompleteQuery"),
        QStringLiteral("showExistingItem"),
        QStringLiteral("evaluateOnFTSiteAssessmentData"),
        QStringLiteral("evaluateOnFTProposalData"),
        QStringLiteral("evaluateOnFTInstallationData"),
        QStringLiteral("evaluateOnFTVerificationData"),
        QStringLiteral("evaluateOnFTSiteAssessmentDataNoTransformations"),
        QStringLiteral("evaluateOnFTInstallationDataNoTransformations"),
        QStringLiteral("evaluateOnFTVerificationDataNoTransformations"),
        QStringLiteral("evaluateOnFTCallbackNoTransformations"),
    };
}

} // namespace vorn::ide
