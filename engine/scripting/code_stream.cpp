// The compiled-code stream of a script unit: header, implicit class records,
// used units, symbol table and instructions, begun at the end of every
// normal compile and load, finished when first asked for (after a compile
// the symbol table with the records), and read back
// without the source. Every read is bounded by
// the stream's size: a damaged or foreign stream is refused, never read past
// its end.

#include "engine/scripting/script_unit.h"

#include "engine/model/byte_writer.h"
#include "engine/model/engine_errors.h"
#include "engine/runtime/virtual_machine.h"
#include "platform/rtl/whole_file.h"

#include <QFile>
#include <QSysInfo>
#include <QtEndian>

#include <cstddef>
#include <cstring>
#include <type_traits>

namespace vorn {

namespace {

constexpr std::uint8_t kCodeVersion = 4;
constexpr int kHeaderSize = 92;
// Where the header holds the symbol table's size.
constexpr std::size_t kInfoSizeOffset = 60;
constexpr int kDescriptorSize = 40;
constexpr int kImplicitRecordSize = 28;
constexpr int kUnitRecordSize = 12;

// The layout of an instruction record's fixed fields in the stream (each little-endian).
struct CodeDescriptor {
    std::int32_t textSize;
    std::int32_t text2Size;
    std::uint8_t opCode;
    std::uint8_t byteValue;
    std::int16_t smallInt;
    std::int32_t debugInfo;
    std::int32_t integer;
    std::int32_t integer1;
    std::int64_t save1;
    std::int64_t save2;
};
static_assert(sizeof(CodeDescriptor) == kDescriptorSize && std::is_trivially_copyable_v<CodeDescriptor>);

// Writes the text's UTF-16 code units little-endian at `out`; answers the end.
inline char* storeText(char* out, const QString& text) {
    const std::size_t bytes = std::size_t(text.size()) * 2;
    if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
        // The storage itself: a null text has no bytes to copy, so the test
        // constData makes for it is not needed.
        ByteWriter::copy(out, text.data_ptr().data(), bytes);
    } else {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const auto le = qToLittleEndian(std::uint16_t(text.at(i).unicode()));
            std::memcpy(out + i * 2, &le, 2);
        }
    }
    return out + bytes;
}

// Stores the 64-bit word `value` little-endian at `out`.
inline void storeWord(char* out, std::uint64_t value) {
    const std::uint64_t le = qToLittleEndian(value);
    std::memcpy(out, &le, sizeof le);
}

// Writes the instruction's record at `out`, with `save1` and `save2` for its
// two operand words: its descriptor, then its texts; answers the end.
inline char* storeRecord(char* out, const TSimplifiedCode& code, std::int64_t save1, std::int64_t save2) {
    // The side node read once: most instructions have none (no class name,
    // second integer 0).
    const instruction_detail::SideNode* side = code.sideNode();
    const QString& text = code.vString.text();
    // The descriptor is made as its five 64-bit words, in registers, each
    // stored once (the fields of a word in the order CodeDescriptor lays them
    // out, the first lowest).
    std::uint64_t sizes = std::uint32_t(text.size());
    std::uint64_t integers = std::uint32_t(code.vInteger);
    if (side) [[unlikely]] {
        sizes |= std::uint64_t(std::uint32_t(side->text2.size())) << 32;
        integers |= std::uint64_t(std::uint32_t(side->integer1)) << 32;
    }
    const std::uint64_t head = std::uint64_t(std::uint8_t(code.OpCode)) | std::uint64_t(code.vByte) << 8 |
                               std::uint64_t(std::uint16_t(code.vSmallInt)) << 16 |
                               std::uint64_t(std::uint32_t(code.vDebugInfo)) << 32;
    storeWord(out, sizes);
    storeWord(out + 8, head);
    storeWord(out + 16, integers);
    storeWord(out + 24, std::uint64_t(save1));
    storeWord(out + 32, std::uint64_t(save2));
    out = storeText(out + kDescriptorSize, text);
    if (side) [[unlikely]]
        out = storeText(out, side->text2.text());
    return out;
}

// The code stream: the begun part's head, the symbol table of `info` when it
// was left for later, then the records of the list from `first`. The list is
// taken as a debugger and linking may have left it: the instruction a
// breakpoint patched is skipped (the record it saved follows it), and each
// host-member call gets its words back from the begun part once they were
// kept there.
QByteArray withRecords(const PendingCodeStream& begun, const TraDizediInfo& info,
                       const TSimplifiedCode* first) {
    const DeclaredClassNames* classNames = begun.symbolTableLater ? &begun.classNames : nullptr;
    const std::size_t infoSize = classNames ? info.SaveTo(nullptr, classNames) : 0;
    // The exact size first: the stream is written into one buffer of that size.
    // An instruction without a side node has no class name.
    std::size_t textUnits = 0;
    std::size_t records = 0;
    for (const TSimplifiedCode* code = first; code; code = code->Next) {
        if (code->OpCode == inBreakPoint) [[unlikely]]
            continue;
        ++records;
        textUnits += std::size_t(code->vString.size());
        if (const instruction_detail::SideNode* side = code->sideNode()) [[unlikely]]
            textUnits += std::size_t(side->text2.size());
    }
    const std::size_t codeBytes = records * kDescriptorSize + textUnits * 2;
    ByteWriter w;
    w.reserve(std::size_t(begun.head.size()) + infoSize + codeBytes);
    w.raw(begun.head);
    if (classNames) {
        w.patch<std::uint32_t>(kInfoSizeOffset, std::uint32_t(infoSize));
        info.SaveTo(&w, classNames);
    }
    // Each record is its descriptor in one block, then its texts, with no
    // check per field.
    char* out = w.claim(codeBytes);
    const bool keptWords = begun.callWordsKept;
    const std::int64_t* words = keptWords ? begun.callWords.data() : nullptr;
    const std::int64_t* const wordsEnd = keptWords ? words + begun.callWords.size() : nullptr;
    for (const TSimplifiedCode* code = first; code; code = code->Next) {
        if (code->OpCode == inBreakPoint) [[unlikely]]
            continue;
        if (words != wordsEnd && IsHostMemberCall(code->OpCode)) [[unlikely]] {
            out = storeRecord(out, *code, words[0], words[1]);
            words += 2;
        } else {
            out = storeRecord(out, *code, code->vSave1, code->vSave2);
        }
    }
    return w.take();
}

const QString& signature() {
    static const QString text = QStringLiteral("reVozoza Executable File") + QChar(0x1A);
    return text;
}

class StreamReader {
public:
    explicit StreamReader(const QByteArray& bytes) : m_bytes(bytes) {}
    qsizetype position() const { return m_pos; }
    qsizetype size() const { return m_bytes.size(); }
    void need(qsizetype count) const {
        if (count < 0 || count > m_bytes.size() - m_pos) throw Exception(QStringLiteral("Stream read error"));
    }
    template <class T> T get() {
        need(sizeof(T));
        T value;
        std::memcpy(&value, m_bytes.constData() + m_pos, sizeof value);
        m_pos += qsizetype(sizeof value);
        return qFromLittleEndian(value);
    }
    void skip(qsizetype count) {
        need(count);
        m_pos += count;
    }
    QString text(std::int64_t length) {
        if (length < 0) throw Exception(QStringLiteral("Stream read error"));
        need(qsizetype(length) * 2);
        QString value(qsizetype(length), Qt::Uninitialized);
        if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
            std::memcpy(value.data(), m_bytes.constData() + m_pos, std::size_t(length) * 2);
            m_pos += qsizetype(length) * 2;
        } else {
            for (qsizetype i = 0; i < qsizetype(length); ++i)
                value[i] = QChar(get<std::uint16_t>());
        }
        return value;
    }
    QByteArray bytes(qsizetype count) {
        need(count);
        QByteArray value = m_bytes.mid(m_pos, count);
        m_pos += count;
        return value;
    }

private:
    const QByteArray& m_bytes;
    qsizetype m_pos = 0;
};

} // namespace

void TraDizedi::beginCodeStream(bool symbolTableNow) {
    try {
        // The records are written with rows and columns (a compile's are
        // rewritten when they are written, see finishCodeStream).
        if (!DebugPositionsSettled()) ExpandDebugPositions();
        auto pending = std::make_unique<PendingCodeStream>();

        // A symbol table written now goes straight into the stream: its size first.
        const std::size_t infoSize = symbolTableNow ? m_scriptInfo->SaveTo(nullptr) : 0;
        TatClasses* classes = m_scripter ? m_scripter->machineClasses() : nullptr;
        std::vector<const TatClass*> implicit;
        if (classes)
            for (int i = 0; i < classes->Count(); ++i)
                if (classes->Items(i)->IsImplicit()) implicit.push_back(classes->Items(i));

        // The exact size first: the head is written into one buffer of that size.
        const auto textBytes = [](const QString& text) { return std::size_t(text.size()) * 2; };
        std::size_t size = kHeaderSize + infoSize;
        for (const TatClass* cls : implicit) {
            const TatClassRef& ref = *cls->FImplicitClassRef;
            size += kImplicitRecordSize + textBytes(cls->Name()) + textBytes(ref.MemberName) +
                    textBytes(ref.OwnerClassName);
        }
        for (int i = 0; i < m_usedUnits.Count(); ++i)
            size += kUnitRecordSize + textBytes(m_usedUnits.Items(i)->UnitName);

        ByteWriter w;
        w.reserve(size);
        w.text(signature());
        w.put<std::uint8_t>(kCodeVersion);
        w.put<std::uint8_t>(0);
        w.put<std::uint32_t>(std::uint32_t(implicit.size()));
        w.put<std::int32_t>(m_usedUnits.Count());
        // A symbol table written later puts its size here then.
        w.put<std::uint32_t>(std::uint32_t(infoSize));
        w.zeros(28);
        for (const TatClass* cls : implicit) {
            const TatClassRef& ref = *cls->FImplicitClassRef;
            w.put<std::uint32_t>(std::uint32_t(classes->IndexOfItem(cls)));
            w.put<std::uint32_t>(std::uint32_t(ref.MemberIndex));
            w.put<std::uint8_t>(ref.IsMethod ? 1 : 0);
            w.zeros(3);
            w.put<std::int32_t>(std::int32_t(cls->Name().size()));
            w.put<std::int32_t>(std::int32_t(ref.MemberName.size()));
            w.put<std::uint32_t>(std::uint32_t(ref.OwnerClassIndex));
            w.put<std::int32_t>(std::int32_t(ref.OwnerClassName.size()));
            w.text(cls->Name());
            w.text(ref.MemberName);
            w.text(ref.OwnerClassName);
        }
        for (int i = 0; i < m_usedUnits.Count(); ++i) {
            const TatUsedUnit* unit = m_usedUnits.Items(i);
            w.put<std::uint32_t>(std::uint32_t(unit->UnitName.size()));
            w.put<std::uint8_t>(unit->IsDefault ? 1 : 0);
            w.put<std::uint8_t>(unit->IsScript ? 1 : 0);
            w.zeros(2);
            w.put<std::int32_t>(unit->DeclSourcePos);
            w.text(unit->UnitName);
        }
        if (symbolTableNow) {
            m_scriptInfo->SaveTo(&w);
        } else {
            pending->symbolTableLater = true;
            pending->classNames = m_scriptInfo->DeclaredClassNamesNow();
        }
        static_assert(kInfoSizeOffset == 60 && kHeaderSize == 60 + 4 + 28);
        pending->head = w.take();
        m_pendingStream = std::move(pending);
    } catch (const Exception& e) {
        m_pendingStream.reset();
        InternalError(QStringLiteral("Unable to write stream (%1)").arg(e.message()));
    }
}

std::vector<std::int64_t>* TraDizedi::callWordsBeforeLink() {
    if (!m_pendingStream || m_pendingStream->callWordsKept) return nullptr;
    m_pendingStream->callWordsKept = true;
    return &m_pendingStream->callWords;
}

void TraDizedi::finishCodeStream() const {
    ReadyDebugPositions();
    m_codeStream = withRecords(*m_pendingStream, *m_scriptInfo, FirstInstruction());
    m_pendingStream.reset();
}

void TraDizedi::SaveCodeToStream(QByteArray& stream) {
    if (!m_compiled) {
        if (m_scripter) m_scripter->compileCurrentScript();
        if (!m_compiled) Compile();
    }
    stream = CodeStream();
}

void TraDizedi::SaveCodeToFile(const QString& fileName) {
    try {
        QByteArray stream;
        SaveCodeToStream(stream);
        QString error;
        if (!ReplaceWholeFile(fileName, stream, &error)) throw Exception(error);
    } catch (const Exception&) {
        InternalError(QStringLiteral("Unable to save file %1").arg(fileName));
    }
}

void TraDizedi::LoadCodeFromStream(const QByteArray& stream) {
    InternalLoadCodeFromStream(stream, true);
}

void TraDizedi::LoadCodeFromFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    LoadCodeFromStream(file.readAll());
}

void TraDizedi::InternalLoadCodeFromStream(const QByteArray& given, bool useBehavior) {
    // The script's own code stream may be the one given: clearing the script
    // empties it, so the bytes are held (shared, not copied) before that.
    const QByteArray stream = given;
    CheckMachine();
    if (VirtualMachine()->Running())
        FatalError(QStringLiteral("Cannot load code from stream while script is running."));
    Clear();
    if (m_scripter) m_scripter->BeforeLoadCode();
    try {
        StreamReader r(stream);
        r.need(kHeaderSize);
        if (r.text(signature().size()) != signature())
            InternalError(QStringLiteral("Invalid executable file signature"));
        const std::uint8_t version = r.get<std::uint8_t>();
        if (version != kCodeVersion)
            InternalError(QStringLiteral("%1 not is a valid executable file version, expected %2")
                              .arg(version)
                              .arg(kCodeVersion));
        r.skip(1);
        const std::uint32_t implicitCount = r.get<std::uint32_t>();
        const std::int32_t unitCount = r.get<std::int32_t>();
        const std::int32_t infoSize = std::int32_t(r.get<std::uint32_t>());
        // No writer makes a negative count or size: such a header is damaged.
        if (unitCount < 0 || infoSize < 0) throw Exception(QStringLiteral("Stream read error"));
        r.skip(28);

        std::vector<TatClassRef> refs;
        for (std::uint32_t i = 0; i < implicitCount; ++i) {
            TatClassRef ref;
            ref.ClassIndex = std::int32_t(r.get<std::uint32_t>());
            ref.MemberIndex = std::int32_t(r.get<std::uint32_t>());
            ref.IsMethod = r.get<std::uint8_t>() != 0;
            r.skip(3);
            const std::int32_t classNameSize = r.get<std::int32_t>();
            const std::int32_t memberNameSize = r.get<std::int32_t>();
            ref.OwnerClassIndex = std::int32_t(r.get<std::uint32_t>());
            const std::int32_t ownerNameSize = r.get<std::int32_t>();
            ref.ClassName = r.text(classNameSize);
            ref.MemberName = r.text(memberNameSize);
            ref.OwnerClassName = r.text(ownerNameSize);
            refs.push_back(std::move(ref));
        }
        for (std::int32_t i = 0; i < unitCount; ++i) {
            const std::uint32_t nameSize = r.get<std::uint32_t>();
            TatUsedUnit* unit = m_usedUnits.Add();
            unit->IsDefault = r.get<std::uint8_t>() != 0;
            unit->IsScript = r.get<std::uint8_t>() != 0;
            r.skip(2);
            unit->DeclSourcePos = r.get<std::int32_t>();
            unit->UnitName = r.text(nameSize);
        }
        if (infoSize > 0) {
            m_scriptInfo->LoadFromBytes(r.bytes(infoSize));
            if (useBehavior && m_scripter) {
                if (m_scriptInfo->Behavior == sbClass) m_scripter->RegisterScriptClass(*this);
                if (m_scriptInfo->Behavior == sbForm) CheckScriptFormClass();
            }
        }
        for (const TatClassRef& ref : refs)
            checkLoaded(ref);

        // Equal names and texts of the loaded instructions share one copy.
        const CodeTextPool texts;
        while (r.position() < r.size() - 1) {
            const std::int32_t size = r.get<std::int32_t>();
            const std::int32_t size2 = r.get<std::int32_t>();
            const std::uint8_t opCode = r.get<std::uint8_t>();
            // A breakpoint is only ever patched into code by the debugger, its
            // stop procedure in the operand words: one read from a stream
            // would call whatever address those words hold.
            if (opCode >= InstructionCount || opCode == inBreakPoint)
                throw Exception(QStringLiteral("Invalid operation code %1").arg(opCode));
            TSimplifiedCode* code = AppendInstruction(TInstruction(opCode));
            code->vByte = r.get<std::uint8_t>();
            code->vSmallInt = r.get<std::int16_t>();
            code->vDebugInfo = r.get<std::int32_t>();
            code->vInteger = r.get<std::int32_t>();
            code->vInteger1 = r.get<std::int32_t>();
            code->vSave1 = r.get<std::int64_t>();
            code->vSave2 = r.get<std::int64_t>();
            code->vString = r.text(size);
            code->vString2 = r.text(size2);
        }
        static_assert(kDescriptorSize == 40);

        if (m_scripter)
            for (int i = 0; i < m_usedUnits.Count(); ++i)
                m_scripter->LoadLibrary(m_usedUnits.Items(i)->UnitName, m_usedUnits.Items(i)->IsDefault,
                                        false);
        m_compiled = true;
        m_silentCompiled = true;
        m_solvedAddressing = false;
        SetExpandedDebugInfo(true);
        m_scriptInfo->UpdateRoutineInfoPointers();
        if (m_scripter)
            for (int i = 0; i < m_scriptInfo->Routines().Count(); ++i) {
                TatRoutineInfo* routine = m_scriptInfo->Routines().Items(i);
                if (!routine->ExternalDll.isEmpty()) m_scripter->PrepareExternalRoutine(*this, *routine);
            }
    } catch (const EatInternalError&) {
        throw;
    } catch (const std::bad_alloc&) {
        InternalError(QStringLiteral("Unable to read stream (%1)").arg(QStringLiteral("Out of memory")));
    } catch (const Exception& e) {
        InternalError(QStringLiteral("Unable to read stream (%1)").arg(e.message()));
    }
    // Loaded code may be changed before its stream is asked for (an
    // instance of a script-based class names its class), so its symbol
    // table is written now.
    beginCodeStream(true);
    VirtualMachine()->SetFastSolving(false);
}

void TraDizedi::checkLoaded(const TatClassRef& ref) {
    try {
        TatClass* owner = nullptr;
        const QString upper = ref.OwnerClassName.toUpper();
        if (upper.startsWith(QStringLiteral("TATINTERNALOBJECT")) && upper.size() > 17)
            owner = m_internalClass;
        else
            owner = findClass(ref.OwnerClassIndex, ref.OwnerClassName);
        if (!owner) throw Exception(notRegisteredText("Class", ref.OwnerClassName));
        TatClasses* classes = m_scripter ? m_scripter->machineClasses() : nullptr;
        if (ref.IsMethod) {
            TatMethod* method = findMethod(owner, ref.MemberIndex, ref.MemberName);
            if (!method) throw Exception(notRegisteredText("Method", owner->Name() + u'.' + ref.MemberName));
            if (classes && method->FResultClass) classes->CheckLoaded(method->FResultClass);
        } else {
            TatProperty* property = findProperty(owner, ref.MemberIndex, ref.MemberName);
            if (!property)
                throw Exception(notRegisteredText("Property", owner->Name() + u'.' + ref.MemberName));
            if (classes && property->FPropertyClass) classes->CheckLoaded(property->FPropertyClass);
        }
    } catch (const Exception& e) {
        InternalError(QStringLiteral("Error loading implicit class reference.\r\n") + e.message());
    }
}

} // namespace vorn
