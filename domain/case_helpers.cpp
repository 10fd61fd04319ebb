/*
 * Reads a program's value-list values and its manual-entry flag from two JSON texts. The
 * file-state, file-mark and photo operations have empty bodies that return false or empty values.
 */
#include "domain/case_helpers.h"

#include "domain/json/program_shapes.h"

namespace vorn {

QStringList GetValueListStrings(const ProgramValueListTexts* program, const QString& valueListType,
                                bool& manualEntry) {
    // A null program gives an empty list and leaves manualEntry untouched.
    if (!program) return {};

    // An empty text is skipped without parsing, and the flag keeps its value.
    if (!program->valueListOverrideManualEntries.isEmpty()) {
        const auto overrides = shapes::fromJsonText<shapes::TZQXModel_ValueListOverrideManualEntries>(
            program->valueListOverrideManualEntries);
        // A parse that yields no value is skipped in the same way as an empty text.
        if (overrides) {
            for (const auto& entry : overrides->items) {
                if (entry.ValueListTypeName == valueListType) {
                    manualEntry = entry.value;
                    break;
                }
            }
        }
    }

    QStringList result;
    if (!program->valueListValues.isEmpty()) {
        const auto values = shapes::fromJsonText<shapes::TZQXModel_ValueListValues>(program->valueListValues);
        if (values) {
            for (const auto& entry : values->items) {
                if (entry.ValueListTypeName == valueListType) {
                    // The break keeps the first entry of the type; later entries of the same type
                    // are ignored.
                    result = entry.Values;
                    break;
                }
            }
        }
    }
    return result;
}

void RemoveFileStateObjectForFile(TIBF_File*) {}
void ClearFileStateList() {}
void AddFileToFileStateList(TIBF_File*) {}
void ChangeAllItemStatesFromNewlyCreatedToActive(TIBF_File*) {}
bool IsFileMarkedAsDone(const TIBF_File*) {
    return false;
}
bool IsFileMarkedAsChanged(const TIBF_File*) {
    return false;
}

void TEncodeDecodeBase::FromString(const QString&) {}
QString TEncodeDecodeBase::ToString() const {
    return {};
}

bool TPhotosEncodeDecode::IsMobile(const QString&) {
    return false;
}
QString TPhotosEncodeDecode::PhotoFileName(const QString&) {
    return {};
}
void TPhotosEncodeDecode::SetToPortalURI(QString&) {}

} // namespace vorn
