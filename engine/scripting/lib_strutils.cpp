/*
 * Implements the StrUtils script library: free functions in strutils do the text work, and each
 * TatStrUtilsLibrary handler reads its arguments from the virtual machine, converts them, calls
 * one of those functions and returns the result as a Variant. Init registers the handlers with the
 * scripter, along with a read-only WordDelimiters property and three option constants. Positions
 * seen by scripts are mostly 1-based and clamped, as in copyPart, while SearchBuf works on 0-based
 * offsets into Windows-1252 bytes. Results that could grow large pass through
 * CheckScriptTextLength before they are built.
 */
#include "engine/scripting/lib_strutils.h"
#include "engine/runtime/runtime_errors.h"

#include "engine/model/classes.h"
#include "engine/model/script_values.h"
#include "engine/runtime/virtual_machine.h"
#include "engine/scripting/scripter.h"
#include "platform/rtl/windows1252.h"

#include <array>
#include <limits>

namespace vorn {

// Registers the runtime type info with TraDizedierLibrary as the parent class; ClassInfo below
// returns it, and Init defines the script class from it.
VORN_RTTI_CLASS(TatStrUtilsLibrary,
                rtti::ClassBuilder<TatStrUtilsLibrary, TraDizedierLibrary>("TatStrUtilsLibrary"))

const rtti::ClassInfo& TatStrUtilsLibrary::ClassInfo() {
    return rttiClassInfo(static_cast<const TatStrUtilsLibrary*>(nullptr));
}

namespace strutils {

namespace {

// The copy of part of a text that Copy makes: a start below 1 counts as 1, nothing
// for a start beyond the end or a count of 0 or less.
template <class Text> Text copyPart(const Text& text, std::int64_t start, std::int64_t count) {
    if (start < 1) start = 1;
    const std::int64_t size = text.size();
    if (start > size || count <= 0) return Text();
    // The count is capped at what remains from start: for "hello", start 2 and count 10 give
    // mid(1, 4), that is "ello".
    return text.mid(qsizetype(start - 1), qsizetype(std::min<std::int64_t>(count, size - start + 1)));
}

// Takes the last count characters or bytes. A count of 0 or less gives nothing and a count at or
// beyond the size gives the whole text, so right() only ever sees counts strictly inside the text.
template <class Text> Text rightPart(const Text& text, std::int32_t count) {
    if (count <= 0) return Text();
    if (count >= text.size()) return text;
    return text.right(count);
}

// Upper-casing of single bytes by the rules of the ANSI code page; a byte
// whose upper case is not in the code page stays as it is.
const std::array<char, 256>& ansiUpperTable() {
    // Built once, on first use, by a static local initializer, which C++ runs only once even
    // across threads. Each entry starts as the byte itself.
    static const std::array<char, 256> table = [] {
        std::array<char, 256> t{};
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            t[std::size_t(b)] = byte;
            const QString upper = QString(FromWindows1252(byte)).toUpper();
            // Skips bytes whose upper case is more than one character, since a single byte could
            // not hold it.
            if (upper.size() != 1) continue;
            const QByteArray back = ToWindows1252(upper);
            // A '?' coming back is taken as no mapping and ignored, except when the byte was '?'
            // itself.
            if (back.size() == 1 && (back[0] != '?' || byte == '?')) t[std::size_t(b)] = back[0];
        }
        return t;
    }();
    return table;
}

// Sound score of a character: -1 for H and W, 0 for vowels and everything
// outside the ASCII letters.
int soundScore(QChar c) {
    //                                       ABCDEFGHIJKLMNOPQRSTUVWXYZ
    static constexpr const char* scores = "01230120022455012623010202";
    const char16_t u = c.unicode();
    int index = -1;
    if (u >= u'A' && u <= u'Z') index = u - u'A';
    if (u >= u'a' && u <= u'z') index = u - u'a';
    // Non-letters score 0 like vowels, so in Soundex they separate repeated codes the same way a
    // vowel does.
    if (index < 0) return 0;
    if (index == 'H' - 'A' || index == 'W' - 'A') return -1;
    // The table holds digit characters: for 'B' the index is 1 and the score 1; for 'R' the index
    // is 17 and the score 6.
    return scores[index] - '0';
}

} // namespace

// An empty subText never counts as contained, whatever the text.
bool ContainsText(const QString& text, const QString& subText) {
    return !subText.isEmpty() && text.contains(subText, Qt::CaseInsensitive);
}

bool StartsText(const QString& subText, const QString& text) {
    // The length check keeps left() from asking for more characters than the text has. An empty
    // subText compares equal to an empty slice, so it always matches.
    if (text.size() < subText.size()) return false;
    return QStringView(text).left(subText.size()).compare(subText, Qt::CaseInsensitive) == 0;
}

bool EndsText(const QString& subText, const QString& text) {
    // Same guard as StartsText, but compares the last subText.size() characters instead of the
    // first.
    if (text.size() < subText.size()) return false;
    return QStringView(text).right(subText.size()).compare(subText, Qt::CaseInsensitive) == 0;
}

namespace {
// Every occurrence, left to right, never rescanning a replacement. A short
// text and a long replacement can ask for gigabytes: the occurrences are
// counted first, and a result beyond the longest text is refused.
QString replaceAll(const QString& text, const QString& fromText, const QString& toText,
                   Qt::CaseSensitivity cs) {
    // An empty fromText is found at every index, and stepping by its size of 0 would never
    // advance, so the text is returned unchanged.
    if (fromText.isEmpty()) return text;
    const auto next = [&](qsizetype from) { return text.indexOf(fromText, from, cs); };
    std::int64_t count = 0;
    // Matches never overlap: each search resumes after the previous match, so "aa" is counted once
    // in "aaa".
    for (qsizetype at = next(0); at >= 0; at = next(at + fromText.size()))
        ++count;
    if (count == 0) return text;
    // Computed in 64 bits so that a large count times the growth cannot wrap. For "aaa" with "aa"
    // replaced by "b", the size is 3 + 1 * (1 - 2) = 2.
    const std::int64_t size = text.size() + count * (std::int64_t(toText.size()) - fromText.size());
    // Raises before anything is allocated when the size would pass the longest script text.
    CheckScriptTextLength(size);
    QString result;
    result.reserve(qsizetype(size));
    qsizetype start = 0;
    // This pass steps past each match exactly as the counting pass did, so it finds the same
    // matches and the reserved size is exact; the example above yields "b" + "a" = "ba".
    for (qsizetype at = next(0); at >= 0; at = next(start)) {
        result += QStringView(text).sliced(start, at - start);
        result += toText;
        start = at + fromText.size();
    }
    result += QStringView(text).sliced(start);
    return result;
}
} // namespace

QString ReplaceText(const QString& text, const QString& fromText, const QString& toText) {
    return replaceAll(text, fromText, toText, Qt::CaseInsensitive);
}

bool ContainsStr(const QString& text, const QString& subText) {
    return !subText.isEmpty() && text.contains(subText, Qt::CaseSensitive);
}

bool StartsStr(const QString& subText, const QString& text) {
    return text.startsWith(subText, Qt::CaseSensitive);
}

bool EndsStr(const QString& subText, const QString& text) {
    return text.endsWith(subText, Qt::CaseSensitive);
}

QString ReplaceStr(const QString& text, const QString& fromText, const QString& toText) {
    return replaceAll(text, fromText, toText, Qt::CaseSensitive);
}

QString DupeString(const QString& text, std::int32_t count) {
    // An empty text or a non-positive count gives the empty text without any length check.
    if (count <= 0 || text.isEmpty()) return QString();
    // The product is formed in 64 bits, so a long text times a large count is measured before
    // repeated() allocates.
    CheckScriptTextLength(std::int64_t(text.size()) * count);
    return text.repeated(count);
}

QString ReverseString(const QString& text) {
    QString result(text.size(), Qt::Uninitialized);
    // Reverses UTF-16 code units one at a time into a buffer that was allocated uninitialized.
    // Every index of that buffer is written here.
    for (qsizetype i = 0, n = text.size(); i < n; ++i)
        result[i] = text[n - 1 - i];
    return result;
}

QString StuffString(const QString& text, std::int32_t start, std::int32_t length, const QString& subText) {
    // The rest starts at start + length added in 32 bits: a sum beyond the
    // 32-bit range wraps below 1, and the rest is then the whole text.
    const std::int32_t restStart = std::int32_t(std::uint32_t(start) + std::uint32_t(length));
    // The head count start - 1 is formed in 64 bits so it cannot overflow, and a start of 0 or
    // less gives an empty head. For "abcdef" with start 3, length 2 and "X", the head is "ab" and
    // the rest from position 5 is "ef", giving "abXef".
    return copyPart(text, 1, std::int64_t(start) - 1) + subText +
           copyPart(text, restStart, std::numeric_limits<std::int32_t>::max());
}

QString LeftStr(const QString& text, std::int32_t count) {
    return copyPart(text, 1, count);
}
QString RightStr(const QString& text, std::int32_t count) {
    return rightPart(text, count);
}
QString MidStr(const QString& text, std::int32_t start, std::int32_t count) {
    return copyPart(text, start, count);
}
// The B variants cut Windows-1252 bytes rather than characters, with the same clamping as their
// text forms.
QByteArray LeftBStr(const QByteArray& text, std::int32_t count) {
    return copyPart(text, 1, count);
}
QByteArray RightBStr(const QByteArray& text, std::int32_t count) {
    return rightPart(text, count);
}
QByteArray MidBStr(const QByteArray& text, std::int32_t start, std::int32_t count) {
    return copyPart(text, start, count);
}

bool IsWordDelimiter(std::uint8_t byte) {
    return !((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z'));
}

QByteArray SearchBuf(const QByteArray& buffer, std::int32_t length, std::int32_t selStart,
                     std::int32_t selLength, const QByteArray& searchText, std::uint8_t options) {
    // Never look beyond the text, whatever length the caller passes.
    const std::int64_t bufLen = std::min<std::int64_t>(length, buffer.size());
    const std::int64_t textLen = searchText.size();
    // An empty buffer or an empty search text finds nothing.
    if (bufLen <= 0 || textLen == 0) return QByteArray();
    const bool down = options & kSearchDown;
    const bool matchCase = options & kSearchMatchCase;
    const bool wholeWord = options & kSearchWholeWord;
    const std::int64_t last = bufLen - textLen; // the last start a match fits at
    // Searching down starts just after the selection. Searching up starts where a match would end
    // at selStart, so selStart 7 with a 3-byte text is first tried at 5.
    std::int64_t pos = down ? std::int64_t(selStart) + selLength : std::int64_t(selStart) - textLen + 1;
    // A start outside the buffer finds nothing; for example, selStart 0 searching up for 3 bytes
    // gives -2.
    if (pos < 0 || pos > bufLen) return QByteArray();
    // Upward, a start too late for the text to fit is pulled back to last. Downward, such a start
    // makes the loop below run zero times.
    if (!down && pos > last) pos = last;
    const auto& upper = ansiUpperTable();
    const auto byteAt = [&](std::int64_t i) { return std::uint8_t(buffer[qsizetype(i)]); };
    const auto matchesAt = [&](std::int64_t p) {
        for (std::int64_t k = 0; k < textLen; ++k) {
            char a = buffer[qsizetype(p + k)], b = searchText[qsizetype(k)];
            // Without matchCase, both sides go through the upper-case table, so case is ignored
            // for the letters the code page can upper-case.
            if (!matchCase) {
                a = upper[std::uint8_t(a)];
                b = upper[std::uint8_t(b)];
            }
            if (a != b) return false;
        }
        if (!wholeWord) return true;
        // A whole word needs the buffer start or a delimiter before the match, and the buffer end
        // or a delimiter after it.
        if (p > 0 && !IsWordDelimiter(byteAt(p - 1))) return false;
        // The end test uses bufLen, so bytes past the given length count as outside the buffer.
        return p + textLen >= bufLen || IsWordDelimiter(byteAt(p + textLen));
    };
    // When last is negative the text is longer than the buffer and no position is tried. Searching
    // "one two" down from 0 for "two" first matches at 4.
    for (; pos >= 0 && pos <= last; pos += down ? 1 : -1) {
        if (matchesAt(pos)) {
            // The result is the buffer from the match onward, cut at the first zero byte; it is
            // not limited to bufLen.
            QByteArray rest = buffer.mid(qsizetype(pos));
            const qsizetype zero = rest.indexOf('\0');
            if (zero >= 0) rest.truncate(zero);
            return rest;
        }
    }
    return QByteArray();
}

std::int32_t PosEx(const QString& subText, const QString& text, std::int32_t offset) {
    // Offsets are 1-based; an offset outside 1 to size, or an empty text or subText, gives 0.
    if (subText.isEmpty() || text.isEmpty() || offset < 1 || offset > text.size()) return 0;
    // indexOf's -1 for no match becomes 0, and any hit becomes 1-based: "b" in "abcb" from offset
    // 3 is found at index 3 and returned as 4.
    return std::int32_t(text.indexOf(subText, offset - 1, Qt::CaseSensitive) + 1);
}

QString Soundex(const QString& text, std::int32_t length) {
    // An empty text or a length below 1 gives the empty text.
    if (text.isEmpty() || length < 1) return QString();
    // Checked because the padding below creates length characters whatever the size of the text.
    CheckScriptTextLength(length);
    QString code;
    QChar first = text[0];
    // Only ASCII lower-case letters are raised; any other first character is kept as it is.
    if (first >= u'a' && first <= u'z') first = QChar(first.unicode() - (u'a' - u'A'));
    code += first;
    // The first character's score seeds previous, so a following letter with the same code is not
    // written again.
    int previous = soundScore(text[0]);
    for (qsizetype i = 1; i < text.size() && code.size() < length; ++i) {
        const int score = soundScore(text[i]);
        // Only consonant scores 1 to 6 are written, and never the same one twice in a row.
        if (score > 0 && score != previous) code += QChar(u'0' + score);
        // H and W leave previous as it was, so equal codes on either side of them merge; a vowel
        // or non-letter resets previous to 0, so the same code after it is written again. "Robert"
        // gives R, then 1 from b, 6 from r and 3 from t: "R163".
        if (score != -1) previous = score;
    }
    // Short codes are padded with '0' up to length.
    if (code.size() < length) code += QString(length - code.size(), u'0');
    return code;
}

std::int32_t SoundexInt(const QString& text, std::int32_t length) {
    const QString code = Soundex(text, length);
    if (code.isEmpty()) return 0;
    // Unsigned arithmetic: codes longer than 8 no longer fit and simply wrap.
    std::uint32_t v = std::uint32_t(code[0].unicode()) - 65u;
    // The first digit is weighted by 26 and each later one by 7, since every digit is 0 to 6.
    // "R163" gives 17, then 17*26+1 = 443, 443*7+6 = 3107 and 3107*7+3 = 21752. A length of 1
    // encodes the letter alone.
    if (length > 1) {
        v = v * 26u + std::uint32_t(code[1].unicode() - u'0');
        for (qsizetype i = 2; i < code.size(); ++i)
            v = v * 7u + std::uint32_t(code[i].unicode() - u'0');
    }
    // The length sits in the lowest base-9 place: 21752*9 + 4 = 195772 for "R163", which
    // DecodeSoundexInt reads back with % 9.
    return std::int32_t(v * 9u + std::uint32_t(length));
}

QString DecodeSoundexInt(std::int32_t value) {
    std::int32_t v = value;
    // The length comes out of the lowest place first: 195772 % 9 is 4, and 21752 remains.
    const std::int32_t length = v % 9;
    v /= 9;
    QString code;
    // Digits from the third onward are taken in base 7, last first: 3, then 6, leaving 443.
    for (std::int32_t i = length; i >= 3; --i) {
        code.prepend(QChar(char16_t(u'0' + v % 7)));
        v /= 7;
    }
    // A length of 1 carries no digit. Otherwise 443 % 26 gives 1 and 17 remains, which becomes 'R'
    // by adding 65.
    if (length > 1) {
        code.prepend(QChar(char16_t(u'0' + v % 26)));
        v /= 26;
    }
    code.prepend(QChar(char16_t(std::uint32_t(v) + 65u)));
    return code;
}

std::int32_t SoundexWord(const QString& text) {
    const QString code = Soundex(text, 4);
    if (code.isEmpty()) return 0;
    // Uses the same weighting as SoundexInt for a fixed length of 4, without the length place and
    // in 16 bits. For codes starting with A to Z, the largest, Z666, gives 32192.
    std::uint16_t v = std::uint16_t(code[0].unicode() - 65u);
    v = std::uint16_t(v * 26u + (code[1].unicode() - u'0'));
    v = std::uint16_t(v * 7u + (code[2].unicode() - u'0'));
    v = std::uint16_t(v * 7u + (code[3].unicode() - u'0'));
    return v;
}

QString DecodeSoundexWord(std::int32_t value) {
    // Only the low 16 bits are used, and 1274 is 26*49, the weight of the letter. For 21752: 21752
    // / 1274 = 17 gives 'R', (21752 / 49) % 26 = 1, (21752 / 7) % 7 = 6 and 21752 % 7 = 3.
    const std::uint32_t v = std::uint32_t(value) & 0xFFFFu;
    QString code;
    code += QChar(char16_t(v / 1274 + 65));
    code += QChar(char16_t(u'0' + (v / 49) % 26));
    code += QChar(char16_t(u'0' + (v / 7) % 7));
    code += QChar(char16_t(u'0' + v % 7));
    return code;
}

bool SoundexSimilar(const QString& text, const QString& other, std::int32_t length) {
    return Soundex(text, length) == Soundex(other, length);
}

std::int32_t SoundexCompare(const QString& text, const QString& other, std::int32_t length) {
    // The locale comparison can return any magnitude, so the result is clamped to -1, 0 or 1.
    const int c = QString::localeAwareCompare(Soundex(text, length), Soundex(other, length));
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

} // namespace strutils

// ---------------------------------------------------------------------------
// Handlers

namespace {

// The lenient text: Null gives the empty text.
QString textArg(TatVirtualMachine& m, int i) {
    return VarToStr(m.GetInputArg(i));
}
// The strict text: Null raises the conversion error.
QString strictTextArg(TatVirtualMachine& m, int i) {
    return m.GetInputArg(i).toString();
}
QByteArray strictAnsiArg(TatVirtualMachine& m, int i) {
    return ToWindows1252(strictTextArg(m, i));
}
std::int32_t intArg(TatVirtualMachine& m, int i) {
    return VarToInteger(m.GetInputArg(i));
}
// The optional code length of the Soundex routines.
std::int32_t soundexLengthArg(TatVirtualMachine& m, int i) {
    // The optional argument at index i defaults to 4 when the script passed fewer arguments.
    return m.InputArgCount() > i ? intArg(m, i) : 4;
}
void returnText(TatVirtualMachine& m, const QString& text) {
    m.ReturnOutputArg(Variant(text));
}
void returnAnsi(TatVirtualMachine& m, const QByteArray& bytes) {
    // Bytes are turned back into text through the same code page and returned as a varString
    // value.
    m.ReturnOutputArg(Variant::fromString(FromWindows1252(bytes), varString));
}
void returnBool(TatVirtualMachine& m, bool value) {
    m.ReturnOutputArg(Variant(value));
}
void returnInt(TatVirtualMachine& m, std::int32_t value) {
    m.ReturnOutputArg(Variant(value));
}

} // namespace

using namespace strutils;

void TatStrUtilsLibrary::ResemblesTextProc(TatVirtualMachine& m) {
    // The first argument is read into a local before the call so that its conversion happens
    // before the second one's; C++ leaves the order of arguments within one call unspecified. The
    // handlers below follow the same pattern.
    const QString a = textArg(m, 0);
    returnBool(m, SoundexSimilar(a, textArg(m, 1), 4));
}
void TatStrUtilsLibrary::ContainsTextProc(TatVirtualMachine& m) {
    const QString a = textArg(m, 0);
    returnBool(m, ContainsText(a, textArg(m, 1)));
}
void TatStrUtilsLibrary::StartsTextProc(TatVirtualMachine& m) {
    const QString a = textArg(m, 0);
    returnBool(m, StartsText(a, textArg(m, 1)));
}
void TatStrUtilsLibrary::EndsTextProc(TatVirtualMachine& m) {
    const QString a = textArg(m, 0);
    returnBool(m, EndsText(a, textArg(m, 1)));
}
void TatStrUtilsLibrary::ReplaceTextProc(TatVirtualMachine& m) {
    const QString a = textArg(m, 0), b = textArg(m, 1);
    returnText(m, ReplaceText(a, b, textArg(m, 2)));
}
void TatStrUtilsLibrary::ContainsStrProc(TatVirtualMachine& m) {
    const QString a = textArg(m, 0);
    returnBool(m, ContainsStr(a, textArg(m, 1)));
}
void TatStrUtilsLibrary::StartsStrProc(TatVirtualMachine& m) {
    const QString a = textArg(m, 0);
    returnBool(m, StartsStr(a, textArg(m, 1)));
}
void TatStrUtilsLibrary::EndsStrProc(TatVirtualMachine& m) {
    const QString a = textArg(m, 0);
    returnBool(m, EndsStr(a, textArg(m, 1)));
}
void TatStrUtilsLibrary::ReplaceStrProc(TatVirtualMachine& m) {
    const QString a = textArg(m, 0), b = textArg(m, 1);
    returnText(m, ReplaceStr(a, b, textArg(m, 2)));
}
void TatStrUtilsLibrary::DupeStringProc(TatVirtualMachine& m) {
    const QString a = textArg(m, 0);
    returnText(m, DupeString(a, PositionArg(m, 1)));
}
void TatStrUtilsLibrary::ReverseStringProc(TatVirtualMachine& m) {
    returnText(m, ReverseString(textArg(m, 0)));
}
void TatStrUtilsLibrary::StuffStringProc(TatVirtualMachine& m) {
    const QString a = textArg(m, 0);
    const std::int32_t start = PositionArg(m, 1), length = PositionArg(m, 2);
    returnText(m, StuffString(a, start, length, textArg(m, 3)));
}
void TatStrUtilsLibrary::IfThenProc(TatVirtualMachine& m) {
    // Both texts are converted before the choice is made, and a missing third argument gives the
    // empty text.
    const bool condition = m.GetInputArg(0).toBool();
    const QString whenTrue = textArg(m, 1);
    const QString whenFalse = m.InputArgCount() > 2 ? textArg(m, 2) : QString();
    returnText(m, condition ? whenTrue : whenFalse);
}
void TatStrUtilsLibrary::LeftStrProc(TatVirtualMachine& m) {
    // LeftStr, RightStr and MidStr use the strict conversion, so a Null text raises an error
    // instead of becoming empty.
    const QString a = strictTextArg(m, 0);
    returnText(m, LeftStr(a, PositionArg(m, 1)));
}
void TatStrUtilsLibrary::RightStrProc(TatVirtualMachine& m) {
    const QString a = strictTextArg(m, 0);
    returnText(m, RightStr(a, PositionArg(m, 1)));
}
void TatStrUtilsLibrary::MidStrProc(TatVirtualMachine& m) {
    const QString a = strictTextArg(m, 0);
    const std::int32_t start = PositionArg(m, 1);
    returnText(m, MidStr(a, start, PositionArg(m, 2)));
}
void TatStrUtilsLibrary::LeftBStrProc(TatVirtualMachine& m) {
    // The text is narrowed to Windows-1252, so counts and starts are in bytes.
    const QByteArray a = strictAnsiArg(m, 0);
    returnAnsi(m, LeftBStr(a, PositionArg(m, 1)));
}
void TatStrUtilsLibrary::RightBStrProc(TatVirtualMachine& m) {
    const QByteArray a = strictAnsiArg(m, 0);
    returnAnsi(m, RightBStr(a, PositionArg(m, 1)));
}
void TatStrUtilsLibrary::MidBStrProc(TatVirtualMachine& m) {
    const QByteArray a = strictAnsiArg(m, 0);
    const std::int32_t start = PositionArg(m, 1);
    returnAnsi(m, MidBStr(a, start, PositionArg(m, 2)));
}
void TatStrUtilsLibrary::SearchBufProc(TatVirtualMachine& m) {
    // The buffer is converted leniently and the search text strictly.
    const QByteArray buffer = ToWindows1252(textArg(m, 0));
    const std::int32_t length = PositionArg(m, 1), selStart = PositionArg(m, 2),
                       selLength = PositionArg(m, 3);
    const QByteArray searchText = strictAnsiArg(m, 4);
    // Without an options argument the search goes down; otherwise only the low 8 bits of the
    // integer are kept as flags.
    const std::uint8_t options =
        m.InputArgCount() > 5 ? std::uint8_t(std::uint32_t(intArg(m, 5)) & 0xFF) : std::uint8_t(kSearchDown);
    returnText(m, FromWindows1252(SearchBuf(buffer, length, selStart, selLength, searchText, options)));
}
void TatStrUtilsLibrary::PosExProc(TatVirtualMachine& m) {
    const QString a = textArg(m, 0), b = textArg(m, 1);
    // A missing offset searches from the first character.
    returnInt(m, PosEx(a, b, m.InputArgCount() > 2 ? PositionArg(m, 2) : 1));
}
void TatStrUtilsLibrary::SoundexProc(TatVirtualMachine& m) {
    const QString a = textArg(m, 0);
    returnText(m, Soundex(a, soundexLengthArg(m, 1)));
}
void TatStrUtilsLibrary::SoundexIntProc(TatVirtualMachine& m) {
    const QString a = textArg(m, 0);
    returnInt(m, SoundexInt(a, soundexLengthArg(m, 1)));
}
void TatStrUtilsLibrary::DecodeSoundexIntProc(TatVirtualMachine& m) {
    returnText(m, DecodeSoundexInt(intArg(m, 0)));
}
void TatStrUtilsLibrary::SoundexWordProc(TatVirtualMachine& m) {
    returnInt(m, SoundexWord(textArg(m, 0)));
}
void TatStrUtilsLibrary::DecodeSoundexWordProc(TatVirtualMachine& m) {
    returnText(m, DecodeSoundexWord(intArg(m, 0)));
}
void TatStrUtilsLibrary::SoundexSimilarProc(TatVirtualMachine& m) {
    const QString a = textArg(m, 0), b = textArg(m, 1);
    returnBool(m, SoundexSimilar(a, b, soundexLengthArg(m, 2)));
}
void TatStrUtilsLibrary::SoundexCompareProc(TatVirtualMachine& m) {
    const QString a = textArg(m, 0), b = textArg(m, 1);
    returnInt(m, SoundexCompare(a, b, soundexLengthArg(m, 2)));
}
void TatStrUtilsLibrary::GetWordDelimitersProc(TatVirtualMachine& m) {
    // The low 32 members of the 256-member set of delimiter bytes.
    std::uint32_t bits = 0;
    // Bytes 0 to 31 all lie outside the digits and letters, so every bit is set and the script
    // sees -1.
    for (int b = 0; b < 32; ++b)
        if (IsWordDelimiter(std::uint8_t(b))) bits |= 1u << b;
    returnInt(m, std::int32_t(bits));
}

// ---------------------------------------------------------------------------
// Registration

void TatStrUtilsLibrary::Init() {
    using L = TatStrUtilsLibrary;
    // The class is defined from ClassInfo, whose runtime type is registered at the top of the
    // file.
    TatClass* cls = Scripter()->DefineClass(&ClassInfo());
    // The script API: name, arguments, optional trailing arguments, result
    // kind, by-reference positions, hint, handler.
    static const RoutineRow<L> kRoutines[] = {
        {"ResemblesText",
         2,
         0,
         tkVariant,
         0,
         {},
         "AText: string; AOther: string",
         &routine<&L::ResemblesTextProc>},
        {"ContainsText",
         2,
         0,
         tkVariant,
         0,
         {},
         "AText: string; ASubText: string",
         &routine<&L::ContainsTextProc>},
        {"StartsText",
         2,
         0,
         tkVariant,
         0,
         {},
         "ASubText: string; AText: string",
         &routine<&L::StartsTextProc>},
        {"EndsText", 2, 0, tkVariant, 0, {}, "ASubText: string; AText: string", &routine<&L::EndsTextProc>},
        {"ReplaceText",
         3,
         0,
         tkVariant,
         0,
         {},
         "AText: string; AFromText: string; AToText: string",
         &routine<&L::ReplaceTextProc>},
        {"ContainsStr",
         2,
         0,
         tkVariant,
         0,
         {},
         "AText: string; ASubText: string",
         &routine<&L::ContainsStrProc>},
        {"StartsStr", 2, 0, tkVariant, 0, {}, "ASubText: string; AText: string", &routine<&L::StartsStrProc>},
        {"EndsStr", 2, 0, tkVariant, 0, {}, "ASubText: string; AText: string", &routine<&L::EndsStrProc>},
        {"ReplaceStr",
         3,
         0,
         tkVariant,
         0,
         {},
         "AText: string; AFromText: string; AToText: string",
         &routine<&L::ReplaceStrProc>},
        {"DupeString",
         2,
         0,
         tkVariant,
         0,
         {},
         "AText: string; ACount: Integer",
         &routine<&L::DupeStringProc>},
        {"ReverseString", 1, 0, tkVariant, 0, {}, "AText: string", &routine<&L::ReverseStringProc>},
        {"StuffString",
         4,
         0,
         tkVariant,
         0,
         {},
         "AText: string; AStart: Cardinal; ALength: Cardinal; ASubText: string",
         &routine<&L::StuffStringProc>},
        {"IfThen",
         3,
         1,
         tkVariant,
         0,
         {},
         "AValue: Boolean; ATrue: string; AFalse: string = '",
         &routine<&L::IfThenProc>},
        {"LeftStr", 2, 0, tkVariant, 0, {}, "AText: AnsiString; ACount: Integer", &routine<&L::LeftStrProc>},
        {"RightStr",
         2,
         0,
         tkVariant,
         0,
         {},
         "AText: AnsiString; ACount: Integer",
         &routine<&L::RightStrProc>},
        {"MidStr",
         3,
         0,
         tkVariant,
         0,
         {},
         "AText: AnsiString; AStart: Integer; ACount: Integer",
         &routine<&L::MidStrProc>},
        {"LeftBStr",
         2,
         0,
         tkVariant,
         0,
         {},
         "AText: AnsiString; AByteCount: Integer",
         &routine<&L::LeftBStrProc>},
        {"RightBStr",
         2,
         0,
         tkVariant,
         0,
         {},
         "AText: AnsiString; AByteCount: Integer",
         &routine<&L::RightBStrProc>},
        {"MidBStr",
         3,
         0,
         tkVariant,
         0,
         {},
         "AText: AnsiString; AByteStart: Integer; AByteCount: Integer",
         &routine<&L::MidBStrProc>},
        {"SearchBuf",
         6,
         1,
         tkVariant,
         0,
         {},
         "Buf: PAnsiChar; BufLen: Integer; SelStart: Integer; SelLength: Integer; SearchString: AnsiString; "
         "Options: TStringSearchOptions = [soDown]",
         &routine<&L::SearchBufProc>},
        {"PosEx",
         3,
         1,
         tkInteger,
         0,
         {},
         "SubStr: string; S: string; Offset: Integer = 1",
         &routine<&L::PosExProc>},
        {"Soundex",
         2,
         1,
         tkVariant,
         0,
         {},
         "AText: string; ALength: TSoundexLength = 4",
         &routine<&L::SoundexProc>},
        {"SoundexInt",
         2,
         1,
         tkInteger,
         0,
         {},
         "AText: string; ALength: TSoundexIntLength = 4",
         &routine<&L::SoundexIntProc>},
        {"DecodeSoundexInt", 1, 0, tkVariant, 0, {}, "AValue: Integer", &routine<&L::DecodeSoundexIntProc>},
        {"SoundexWord", 1, 0, tkInteger, 0, {}, "AText: string", &routine<&L::SoundexWordProc>},
        {"DecodeSoundexWord", 1, 0, tkVariant, 0, {}, "AValue: Word", &routine<&L::DecodeSoundexWordProc>},
        {"SoundexSimilar",
         3,
         1,
         tkVariant,
         0,
         {},
         "AText: string; AOther: string; ALength: TSoundexLength = 4",
         &routine<&L::SoundexSimilarProc>},
        {"SoundexCompare",
         3,
         1,
         tkInteger,
         0,
         {},
         "AText: string; AOther: string; ALength: TSoundexLength = 4",
         &routine<&L::SoundexCompareProc>},
        {"SoundexProc",
         2,
         0,
         tkVariant,
         0,
         {},
         "AText: string; AOther: string",
         &routine<&L::ResemblesTextProc>},
    };
    // Registers every row of the table on cls, passing this library. The last row, SoundexProc, is
    // bound to the same handler as ResemblesText.
    DefineRoutines<L>(cls, this, kRoutines);
    // A getter paired with an empty TMachineProc as the setter makes WordDelimiters read-only to
    // scripts.
    cls->DefineProp(QStringLiteral("WordDelimiters"), tkInteger,
                    TMachineProc::bind<L, &L::GetWordDelimitersProc>(this), TMachineProc{});
    cls->AddConstant(QStringLiteral("soDown"), Variant(std::uint8_t(0)));
    cls->AddConstant(QStringLiteral("soMatchCase"), Variant(std::uint8_t(1)));
    cls->AddConstant(QStringLiteral("soWholeWord"), Variant(std::uint8_t(2)));
}

} // namespace vorn
