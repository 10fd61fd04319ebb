/*
 * Converts property values between their type, the type's name and display text, and gives
 * TProject its duplicate-key reporting, host-object ownership and table of evaluation flags. Each
 * TResult is shared through TResultRef, so AddKeyValue's type change reaches every holder of the
 * value. AddKeyValue names the rejected key's source from
 * identifierForDuplicatesNotAllowedException, which callers set before adding.
 */
#include "project/project.h"

#include "platform/rtl/conversions.h"
#include "project/data_accessor.h"

#include <QtGlobal>

namespace vorn {

namespace {

// Indexed by the enumeration's value, so the order must match rdtDouble=0 through rdtError=3;
// ResultDatatypeFromName turns the found index straight back into the enumeration.
const char* const kDatatypeNames[] = {"rdtDouble", "rdtBoolean", "rdtString", "rdtError"};

} // namespace

QString ResultDatatypeName(TResultDatatype type) {
    // Masking with 3 keeps the index inside the four entries for any byte value; for example, 5
    // gives index 1, "rdtBoolean".
    return QString::fromLatin1(kDatatypeNames[std::size_t(type) & 3]);
}

bool ResultDatatypeFromName(const QString& name, TResultDatatype& type) {
    // Linear search with case-sensitive comparison; when nothing matches, `type` is left untouched
    // and false is returned.
    for (std::size_t i = 0; i < std::size(kDatatypeNames); ++i) {
        if (name == QLatin1String(kDatatypeNames[i])) {
            type = TResultDatatype(i);
            return true;
        }
    }
    return false;
}

QString ResultText(const TResult& value) {
    // rdtError, and any byte outside the four enumerators, leave the switch and return the error
    // text.
    switch (value.dataType) {
    case TResultDatatype::rdtDouble:
        return FloatToStr(value.valueDouble);
    case TResultDatatype::rdtBoolean:
        return value.valueBoolean ? QStringLiteral("True") : QStringLiteral("False");
    case TResultDatatype::rdtString:
        return value.valueString;
    case TResultDatatype::rdtError:
        break;
    }
    return value.valueError;
}

void SetResultFromText(TResult& value, const QString& text) {
    // Writes the member that matches the value's current type and never changes dataType; a value
    // of any other byte is left as it was.
    switch (value.dataType) {
    case TResultDatatype::rdtDouble:
        value.valueDouble = StrToFloat(text);
        return;
    case TResultDatatype::rdtBoolean: {
        bool flag = false;
        // The exception is thrown before the assignment, so a rejected text leaves valueBoolean
        // unchanged.
        if (!TryStrToBool(text, flag))
            throw EConvertError(QStringLiteral("'%1' is not a valid boolean value").arg(text));
        value.valueBoolean = flag;
        return;
    }
    case TResultDatatype::rdtString:
        value.valueString = text;
        return;
    case TResultDatatype::rdtError:
        value.valueError = text;
        return;
    }
}

// The global-property set is created here, so FGlobalScriptProperties is never null after
// construction.
TProject::TProject() : FGlobalScriptProperties(std::make_unique<shapes::GlobalProperties>()) {}

TProject::~TProject() = default;

void TProject::AddKeyValue(TResultDictionary& dict, const QString& key, const TResultRef& value,
                           TResultDatatype dataType) {
    // The type is set before the add, so a rejected value still has its type changed for everyone
    // sharing it.
    value->dataType = dataType;
    // tryAdd refuses a key already present, and the existing entry is kept.
    if (dict.tryAdd(key, value)) return;
    // The text reads "<duplicates text> for property <key> in <identifier>". The identifier is
    // whatever the last caller stored.
    const QString message =
        QStringLiteral("%1 for property %2 in %3")
            .arg(DuplicatesNotAllowedText(), key, identifierForDuplicatesNotAllowedException);
    // No exception is raised; the caller continues with the next key.
    if (OnMessageBox)
        OnMessageBox(*this, message);
    else
        qWarning("%s", qUtf8Printable(message));
}

void TProject::SetAccessorOwner(TDataAccessor& accessor) {
    // The accessor refers back to this object's address. Copying is deleted and no move is
    // declared, so that address stays fixed for the project's lifetime.
    accessor.owner = this;
}

const std::vector<TProject::FlagField>& TProject::EvaluationFlags() {
    // Built once on the first call. Callers read or write a flag of any project through
    // `project.*flag.field`, in the order the members are declared.
    static const std::vector<FlagField> flags = {
        {"importBasicFileData", &TProject::importBasicFileData},
        {"importCompleteFileData", &TProject::importCompleteFileData},
        {"isJSONResult", &TProject::isJSONResult},
        {"evaluateOnAddToArea", &TProject::evaluateOnAddToArea},
        {"evaluateOnItemInfoButton", &TProject::evaluateOnItemInfoButton},
        {"evaluateOnItemInfoClose", &TProject::evaluateOnItemInfoClose},
        {"evaluateOnItemInfoOpen", &TProject::evaluateOnItemInfoOpen},
        {"evaluateOnProposalCalculation", &TProject::evaluateOnProposalCalculation},
        {"evaluateOnItemInfoPropertyChange", &TProject::evaluateOnItemInfoPropertyChange},
        {"showExistingItem", &TProject::showExistingItem},
        {"evaluateOnBeforeItemDeleting", &TProject::evaluateOnBeforeItemDeleting},
        {"evaluateOnIsCompleteQuery", &TProject::evaluateOnIsCompleteQuery},
        {"evaluateOnFTSiteAssessmentData", &TProject::evaluateOnFTSiteAssessmentData},
        {"evaluateOnFTProposalData", &TProject::evaluateOnFTProposalData},
        {"evaluateOnFTInstallationData", &TProject::evaluateOnFTInstallationData},
        {"evaluateOnFTVerificationData", &TProject::evaluateOnFTVerificationData},
        {"evaluateOnFTSiteAssessmentDataNoTransformations",
         &TProject::evaluateOnFTSiteAssessmentDataNoTransformations},
        {"evaluateOnFTInstallationDataNoTransformations",
         &TProject::evaluateOnFTInstallationDataNoTransformations},
        {"evaluateOnFTVerificationDataNoTransformations",
         &TProject::evaluateOnFTVerificationDataNoTransformations},
        {"evaluateOnFTCallbackNoTransformations", &TProject::evaluateOnFTCallbackNoTransformations},
    };
    return flags;
}

} // namespace vorn
