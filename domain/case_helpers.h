#pragma once

// Value-list entries of a program, and the operations that exist for the mobile application's
// per-file state, file marks and photo names: here they keep no state.

#include <QString>
#include <QStringList>

namespace vorn {

class TIBF_File;

// The two program texts the value-list reader needs: the program's `ValueListValues` and
// `ValueListOverrideManualEntries` (JSON of the program parts of the same names).
struct ProgramValueListTexts {
    QString valueListValues;
    QString valueListOverrideManualEntries;
};

// The values listed for `valueListType` in the program, in order (an empty list when the program
// is nullptr or does not list the type). The first manual-entry override whose type equals
// `valueListType` exactly sets `manualEntry`; without one the flag is left unchanged. A text
// that is not valid JSON raises its EJsonError to the caller.
QStringList GetValueListStrings(const ProgramValueListTexts* program, const QString& valueListType,
                                bool& manualEntry);

void RemoveFileStateObjectForFile(TIBF_File* file);
void ClearFileStateList();
void AddFileToFileStateList(TIBF_File* file);
void ChangeAllItemStatesFromNewlyCreatedToActive(TIBF_File* file);
// Always false: no file is ever marked done or changed here.
bool IsFileMarkedAsDone(const TIBF_File* file);
bool IsFileMarkedAsChanged(const TIBF_File* file);

class TEncodeDecodeBase {
public:
    virtual ~TEncodeDecodeBase() = default;
    void FromString(const QString& text);
    QString ToString() const;

    QStringList* data = nullptr; // never created here
};

class TPhotosEncodeDecode : public TEncodeDecodeBase {
public:
    static bool IsMobile(const QString& text);
    static QString PhotoFileName(const QString& text);
    static void SetToPortalURI(QString& text);
};

} // namespace vorn
