#pragma once

// The StrUtils library: text routines, the Soundex family, a buffer search,
// the read-only property WordDelimiters and three constants. The routines are
// thin wrappers over the functions of `strutils`.

#include "engine/runtime/library_framework.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace vorn {

class TatVirtualMachine;

namespace strutils {

bool ContainsText(const QString& text, const QString& subText);
bool StartsText(const QString& subText, const QString& text);
bool EndsText(const QString& subText, const QString& text);
// ReplaceText and ReplaceStr raise EOutOfMemory when the result would exceed
// the longest text.
QString ReplaceText(const QString& text, const QString& fromText, const QString& toText);
bool ContainsStr(const QString& text, const QString& subText);
bool StartsStr(const QString& subText, const QString& text);
bool EndsStr(const QString& subText, const QString& text);
QString ReplaceStr(const QString& text, const QString& fromText, const QString& toText);
// Raises EOutOfMemory when the result would exceed the longest text.
QString DupeString(const QString& text, std::int32_t count);
QString ReverseString(const QString& text);
QString StuffString(const QString& text, std::int32_t start, std::int32_t length, const QString& subText);
QString LeftStr(const QString& text, std::int32_t count);
QString RightStr(const QString& text, std::int32_t count);
QString MidStr(const QString& text, std::int32_t start, std::int32_t count);
QByteArray LeftBStr(const QByteArray& text, std::int32_t count);
QByteArray RightBStr(const QByteArray& text, std::int32_t count);
QByteArray MidBStr(const QByteArray& text, std::int32_t start, std::int32_t count);
// The search options are bits: 1 down, 2 match case, 4 whole word.
enum : std::uint8_t { kSearchDown = 1, kSearchMatchCase = 2, kSearchWholeWord = 4 };
// The buffer from the first match on (up to a zero byte), or empty.
QByteArray SearchBuf(const QByteArray& buffer, std::int32_t length, std::int32_t selStart,
                     std::int32_t selLength, const QByteArray& searchText, std::uint8_t options);
std::int32_t PosEx(const QString& subText, const QString& text, std::int32_t offset = 1);

QString Soundex(const QString& text, std::int32_t length = 4);
std::int32_t SoundexInt(const QString& text, std::int32_t length = 4);
QString DecodeSoundexInt(std::int32_t value);
std::int32_t SoundexWord(const QString& text);
QString DecodeSoundexWord(std::int32_t value);
bool SoundexSimilar(const QString& text, const QString& other, std::int32_t length = 4);
std::int32_t SoundexCompare(const QString& text, const QString& other, std::int32_t length = 4);

// A byte that separates words: every byte except the digits and ASCII letters.
bool IsWordDelimiter(std::uint8_t byte);

} // namespace strutils

class TatStrUtilsLibrary : public ScripterLibrary<TatStrUtilsLibrary> {
public:
    using ScripterLibrary::ScripterLibrary;
    static const rtti::ClassInfo& ClassInfo();
    static const char* StaticLibraryName() { return "StrUtils"; }

    void Init() override;

    void ResemblesTextProc(TatVirtualMachine& machine);
    void ContainsTextProc(TatVirtualMachine& machine);
    void StartsTextProc(TatVirtualMachine& machine);
    void EndsTextProc(TatVirtualMachine& machine);
    void ReplaceTextProc(TatVirtualMachine& machine);
    void ContainsStrProc(TatVirtualMachine& machine);
    void StartsStrProc(TatVirtualMachine& machine);
    void EndsStrProc(TatVirtualMachine& machine);
    void ReplaceStrProc(TatVirtualMachine& machine);
    void DupeStringProc(TatVirtualMachine& machine);
    void ReverseStringProc(TatVirtualMachine& machine);
    void StuffStringProc(TatVirtualMachine& machine);
    void IfThenProc(TatVirtualMachine& machine);
    void LeftStrProc(TatVirtualMachine& machine);
    void RightStrProc(TatVirtualMachine& machine);
    void MidStrProc(TatVirtualMachine& machine);
    void LeftBStrProc(TatVirtualMachine& machine);
    void RightBStrProc(TatVirtualMachine& machine);
    void MidBStrProc(TatVirtualMachine& machine);
    void SearchBufProc(TatVirtualMachine& machine);
    void PosExProc(TatVirtualMachine& machine);
    void SoundexProc(TatVirtualMachine& machine);
    void SoundexIntProc(TatVirtualMachine& machine);
    void DecodeSoundexIntProc(TatVirtualMachine& machine);
    void SoundexWordProc(TatVirtualMachine& machine);
    void DecodeSoundexWordProc(TatVirtualMachine& machine);
    void SoundexSimilarProc(TatVirtualMachine& machine);
    void SoundexCompareProc(TatVirtualMachine& machine);
    void GetWordDelimitersProc(TatVirtualMachine& machine);
};

} // namespace vorn
