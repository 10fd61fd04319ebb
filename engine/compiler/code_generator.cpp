#include "engine/compiler/code_generator.h"

#include "engine/compiler/source_text.h"
#include "engine/compiler/syntax_parser.h"
#include "engine/model/classes.h"
#include "engine/model/engine_errors.h"
#include "engine/model/script_values.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace vorn {

namespace {

// Member references keep the member index in 15 bits and the class index in
// the 15 bits above them (the low 32 bits are decoded).
constexpr std::int32_t MaxRefMemberIndex = 0x7FFF;
constexpr std::int32_t MaxRefClassIndex = 0x7FFF;

// The 1-based positions of the line feeds in the text, in order.
struct LineFeeds {
    std::unique_ptr<int[]> positions;
    std::size_t count = 0;
};
LineFeeds lineFeedPositions(const QString& text) {
    // Room for a feed at every character, left unwritten: the list is filled
    // in place with no check per feed, and only the part written is touched.
    LineFeeds feeds{std::make_unique_for_overwrite<int[]>(std::size_t(text.size()) + 1)};
    int* out = feeds.positions.get();
    ForEachLineFeed(reinterpret_cast<const char16_t*>(text.utf16()), text.size(),
                    [&out](qsizetype i) { *out++ = int(i) + 1; });
    feeds.count = std::size_t(out - feeds.positions.get());
    return feeds;
}

} // namespace

QString StackTypeName(TStackType type) {
    switch (type) {
    case stPendingOperators:
        return QStringLiteral("stPendingOperators");
    case stIdentifierList:
        return QStringLiteral("stIdentifierList");
    case stContext:
        return QStringLiteral("stContext");
    case stTempVariables:
        return QStringLiteral("stTempVariables");
    }
    return QString();
}

CodeGenerator::CodeGenerator() = default;

CodeGenerator::~CodeGenerator() {
    ClearLabelSpecs();
    ClearStacks();
    freeInstructions();
    while (TStackElement* element = m_freeElements) {
        m_freeElements = element->Previous;
        delete element;
    }
}

// ---------------------------------------------------------------- instructions

TSimplifiedCode* CodeGenerator::firstOfNewBlock() {
    // Blocks double from 64 records up to 256 (16 KB): the unused part of
    // the last block stays for as long as the code, so it is kept small.
    const std::size_t capacity =
        m_blocks.empty() ? 64 : std::min<std::size_t>(m_blocks.back().capacity * 2, 256);
    auto* records = static_cast<TSimplifiedCode*>(::operator new(capacity * sizeof(TSimplifiedCode)));
    m_blocks.push_back({records, capacity});
    m_freeRecord = records + 1;
    m_recordsEnd = records + capacity;
    return new (records) TSimplifiedCode;
}

void CodeGenerator::freeInstructions() {
    for (std::size_t b = 0; b < m_blocks.size(); ++b) {
        // Every block but the last is full. The bounds are read once: the
        // releases of shared texts and handlers in between are atomic.
        TSimplifiedCode* const records = m_blocks[b].records;
        TSimplifiedCode* const end = b + 1 < m_blocks.size() ? records + m_blocks[b].capacity : m_freeRecord;
        for (TSimplifiedCode* record = records; record != end; ++record)
            record->~TSimplifiedCode();
        ::operator delete(records);
    }
    m_blocks.clear();
    m_freeRecord = m_recordsEnd = nullptr;
}

TSimplifiedCode* CodeGenerator::RemoveLastInstruction() {
    if (!m_first || m_first == m_last)
        InternalError(QStringLiteral("Cannot remove the last instruction of a list of fewer than two"));
    TSimplifiedCode* removed = m_last;
    TSimplifiedCode* before = m_first;
    while (before->Next != removed)
        before = before->Next;
    // The removed record stays linked behind the new last one until the next
    // append replaces that link.
    m_last = before;
    --m_codeLine;
    return removed;
}

void CodeGenerator::ClearInstructions() {
    m_first = m_last = nullptr;
    m_codeLine = -1;
    freeInstructions();
}

// ---------------------------------------------------------------- compile stacks

TStackElement* CodeGenerator::newElement() {
    if (TStackElement* element = m_freeElements) {
        m_freeElements = element->Previous;
        return element;
    }
    return new TStackElement;
}

void CodeGenerator::releaseElement(TStackElement* element) {
    element->Element.clear();
    element->Previous = m_freeElements;
    m_freeElements = element;
}

void CodeGenerator::StackPush(TStackType type, const Variant& value) {
    TStackElement* element = newElement();
    element->Previous = m_stacks[type];
    element->Element = value;
    element->Index = value.isNull() ? -1 : (element->Previous ? element->Previous->Index + 1 : 0);
    m_stacks[type] = element;
}

void CodeGenerator::StackPushDelimitter(TStackType type) {
    StackPush(type, Variant::null());
}

TStackElement* CodeGenerator::checkedTop(TStackType type) {
    if (TStackElement* top = m_stacks[type]) return top;
    EmptyStackError(type);
}

void CodeGenerator::EmptyStackError(TStackType type) {
    const QString message = QStringLiteral("Empty stack when trying to pop element ") + StackTypeName(type);
    RuntimeError(message);
    // Without an error path to raise it, the back end raises it itself: a
    // handler that pops more than it pushed must never go on.
    RaiseRuntimeError(message);
}

Variant CodeGenerator::StackPop(TStackType type) {
    TStackElement* top = checkedTop(type);
    Variant value = std::move(top->Element);
    m_stacks[type] = top->Previous;
    releaseElement(top);
    return value;
}

QString CodeGenerator::StackPopAsString(TStackType type) {
    TStackElement* top = checkedTop(type);
    if (top->Element.kind() != varUString) return VarToStr(StackPop(type));
    // A name or a text: the shared string itself.
    QString text = top->Element.rawString();
    m_stacks[type] = top->Previous;
    releaseElement(top);
    return text;
}

double CodeGenerator::StackPopAsDouble(TStackType type) {
    return StackPop(type).toDouble();
}

std::int32_t CodeGenerator::StackPopAsInt(TStackType type) {
    return VarToInteger(StackPop(type));
}

bool CodeGenerator::StackPopAsBool(TStackType type) {
    return StackPop(type).toBool();
}

Variant CodeGenerator::StackView(TStackType type) {
    return checkedTop(type)->Element;
}

std::int32_t CodeGenerator::StackViewAsInt(TStackType type) {
    return VarToInteger(checkedTop(type)->Element);
}

bool CodeGenerator::StackDelimitterFound(TStackType type) {
    return checkedTop(type)->Element.isNull();
}

void CodeGenerator::EmptyStack(TStackType type) {
    while (TStackElement* top = m_stacks[type]) {
        m_stacks[type] = top->Previous;
        releaseElement(top);
    }
}

void CodeGenerator::ClearStacks() {
    for (int t = 0; t < StackTypeCount; ++t)
        EmptyStack(TStackType(t));
}

// ---------------------------------------------------------------- labels

CodeGenerator::LabelIndexEntry& CodeGenerator::labelIndexEntry(const QString& name,
                                                               std::uint32_t& hash) const {
    if ((m_labelIndexCount + 1) * 2 > m_labelIndex.size())
        GrowOpenTable(
            m_labelIndex, 64, [](const LabelIndexEntry& entry) { return entry.label != 0; },
            [](const LabelIndexEntry& entry) { return entry.hash; });
    hash = std::uint32_t(rtti::nameHash(name));
    const std::size_t mask = m_labelIndex.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        LabelIndexEntry& entry = m_labelIndex[i];
        if (!entry.label ||
            (entry.hash == hash && rtti::sameName(labelNumbered(entry.label).Name.text(), name)))
            return entry;
    }
}

void CodeGenerator::indexLabel(const QString& name, LabelNumber label) const {
    std::uint32_t hash = 0;
    LabelIndexEntry& entry = labelIndexEntry(name, hash);
    if (entry.label) return; // the first of equal names is found
    entry = LabelIndexEntry{hash, label};
    ++m_labelIndexCount;
}

CodeGenerator::LabelNumber CodeGenerator::findLabelNumber(const QString& name) const {
    // Only a name that begins with "@" can be a generated label's.
    if (name.startsWith(u'@')) indexGeneratedLabels();
    if (m_labelIndexCount == 0) return 0;
    std::uint32_t hash = 0;
    return labelIndexEntry(name, hash).label;
}

TLabelSpec* CodeGenerator::FindLabelSpec(const QString& name) const {
    const LabelNumber found = findLabelNumber(name);
    return found ? &labelNumbered(found) : nullptr;
}

void CodeGenerator::indexGeneratedLabels() const {
    // A label named by text is in the index already (or one of its name
    // made before it): entering it again changes nothing.
    for (; m_indexedLabelCount < m_labelCount; ++m_indexedLabelCount) {
        TLabelSpec& label = labelAt(m_indexedLabelCount);
        nameLabel(label);
        indexLabel(label.Name, LabelNumber(m_indexedLabelCount + 1));
    }
}

void CodeGenerator::nameLabel(TLabelSpec& label) const {
    if (label.named()) return;
    const KindTexts& texts = m_kindTexts[label.kind() - 1];
    const QString name = GeneratedLabel{texts.prefix.constData(), label.first(),
                                        texts.hasInfix ? texts.infix.constData() : nullptr, label.second()}
                             .name();
    new (&label.Name) CodeText(name); // the name takes the word of the parts
}

TLabelSpec* CodeGenerator::LabelSpecs(int index) const {
    if (index < 0 || std::size_t(index) >= m_labelCount) ListIndexError(index);
    TLabelSpec* label = &labelAt(std::size_t(index));
    nameLabel(*label);
    return label;
}

// Inline in their callers in this file, as are findOrCreateLabel of a
// generated label, registerReference and defineReferenceAddress: a label is
// made, found, referred to and defined several times per statement, and the
// calls cost as much as the work.
[[gnu::always_inline]] inline TLabelSpec* CodeGenerator::addLabel() {
    if (m_freeLabel == m_labelsEnd) {
        m_labelBlocks.push_back(std::make_unique<TLabelSpec[]>(LabelBlockSize));
        m_freeLabel = m_labelBlocks.back().get();
        m_labelsEnd = m_freeLabel + LabelBlockSize;
    }
    ++m_labelCount;
    return m_freeLabel++;
}

TLabelSpec* CodeGenerator::addLabel(const QString& name) {
    TLabelSpec* label = addLabel();
    if (!name.isEmpty()) label->Name = name; // a label is new: its name is empty until here
    return label;
}

TLabelSpec* CodeGenerator::addLabel(const CodeText& name) {
    TLabelSpec* label = addLabel();
    if (!name.isEmpty()) label->Name = name; // as above
    return label;
}

TLabelSpec* CodeGenerator::NewLabelSpec(const QString& name) {
    if (name.startsWith(u'@')) {
        indexGeneratedLabels();
        m_textLabelLikeGenerated = true;
    }
    TLabelSpec* added = addLabel(name);
    indexLabel(name, LabelNumber(m_labelCount));
    return added;
}

TLabelSpec* CodeGenerator::findOrCreateLabel(const QString& name, const CodeText* text) {
    // FindLabelSpec, else NewLabelSpec, with one look-up of the name.
    const bool likeGenerated = name.startsWith(u'@');
    if (likeGenerated) indexGeneratedLabels();
    std::uint32_t hash = 0;
    LabelIndexEntry& entry = labelIndexEntry(name, hash);
    if (entry.label) return &labelNumbered(entry.label);
    TLabelSpec* added = text ? addLabel(*text) : addLabel(name);
    entry = LabelIndexEntry{hash, LabelNumber(m_labelCount)}; // addLabel leaves the index as it was
    ++m_labelIndexCount;
    if (likeGenerated) m_textLabelLikeGenerated = true;
    return added;
}

QString CodeGenerator::GeneratedLabel::name() const {
    // One allocation: the parts are ASCII and the numbers at most 11 characters each.
    char buffer[128];
    char* out = buffer;
    const auto text = [&](const char* part) {
        while (*part && out < buffer + 40)
            *out++ = *part++;
    };
    const auto number = [&](std::int32_t value) {
        char digits[12];
        int count = 0;
        std::uint32_t magnitude = value < 0 ? 0u - std::uint32_t(value) : std::uint32_t(value);
        do {
            digits[count++] = char('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude);
        if (value < 0) *out++ = '-';
        while (count)
            *out++ = digits[--count];
    };
    text(prefix);
    number(first);
    if (infix) {
        text(infix);
        number(second);
    }
    // Widened in place: a handful of ASCII characters.
    QString name(out - buffer, Qt::Uninitialized);
    std::copy(buffer, out, reinterpret_cast<char16_t*>(name.data()));
    return name;
}

// The kind of a prefix and infix the cache did not hold: the kind of the
// same addresses, else of the same texts, else a new one (its texts copied:
// they name its labels later). Out of line: the cache answers nearly every
// look-up.
[[gnu::noinline]] std::uint32_t CodeGenerator::uncachedLabelKind(const char* prefix, const char* infix) {
    const auto same = [](const char* a, const char* b) {
        return a == b || (a && b && std::strcmp(a, b) == 0);
    };
    std::uint32_t kind = 0;
    for (const KindEntry& known : m_kinds) // the same addresses first, then the same texts
        if (known.prefix == prefix && known.infix == infix) {
            kind = known.kind;
            break;
        }
    if (!kind)
        for (const KindEntry& known : m_kinds)
            if (same(known.prefix, prefix) && same(known.infix, infix)) {
                kind = known.kind;
                break;
            }
    if (!kind) {
        kind = std::uint32_t(m_kinds.size()) + 1;
        m_kinds.push_back({prefix, infix, kind});
        m_kindTexts.push_back(
            {QByteArray(prefix), infix ? QByteArray(infix) : QByteArray(), infix != nullptr});
    }
    KindEntry* cached = kindCacheSet(prefix, infix);
    cached[1] = cached[0];
    cached[0] = {prefix, infix, kind};
    return kind;
}

namespace {

std::size_t generatedHash(std::uint32_t kind, std::int32_t first, std::int32_t second) {
    // The three numbers mixed through every bit (the table takes the low bits).
    std::uint64_t h = (std::uint64_t(std::uint32_t(first)) | (std::uint64_t(std::uint32_t(second)) << 32)) ^
                      (std::uint64_t(kind) * 0x9E3779B97F4A7C15ull);
    h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
    h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
    return std::size_t(h ^ (h >> 31));
}

} // namespace

[[gnu::always_inline]] inline TLabelSpec* CodeGenerator::findOrCreateLabel(const GeneratedLabel& label) {
    const std::uint32_t kind = labelKind(label.prefix, label.infix);
    // A label within the runs as they are; the rest (a kind's first label,
    // runs to grow, numbers outside them) out of line.
    if (kind <= m_numberedKinds.size()) {
        NumberedKind& numbered = m_numberedKinds[kind - 1];
        const auto at = std::uint64_t(std::int64_t(label.first) - numbered.base);
        if (numbered.started && at < std::uint64_t(MaxNumberedRun)) {
            LabelNumber* slot = nullptr;
            if (!label.infix && label.second == 0) {
                if (at < numbered.labels.size()) slot = &numbered.labels[at];
            } else {
                const auto second = std::uint64_t(std::int64_t(label.second) - numbered.secondBase);
                if (second < PairRun && at < numbered.pairs.size())
                    slot = &numbered.pairs[at].bySecond[second];
            }
            if (slot) {
                if (*slot) return &labelNumbered(*slot);
                return createGeneratedLabel(label, kind, *slot);
            }
        }
    }
    return findOrCreateLabelSlow(label, kind);
}

[[gnu::noinline]] TLabelSpec* CodeGenerator::findOrCreateLabelSlow(const GeneratedLabel& label,
                                                                   std::uint32_t kind) {
    // The kind's runs hold its labels from the first numbers the kind met
    // (the front ends count up from there).
    if (kind > m_numberedKinds.size()) m_numberedKinds.resize(kind);
    NumberedKind& numbered = m_numberedKinds[kind - 1];
    if (!numbered.started) {
        numbered.started = true;
        numbered.base = label.first;
        numbered.secondBase = label.second;
    }
    const std::int64_t offset = std::int64_t(label.first) - numbered.base;
    if (offset >= 0 && offset < MaxNumberedRun) {
        const auto at = std::size_t(offset);
        const auto grown = [at](std::size_t size) { return std::max<std::size_t>(at + 1, size * 2); };
        if (!label.infix && label.second == 0) {
            if (at >= numbered.labels.size()) numbered.labels.resize(grown(numbered.labels.size()), 0);
            LabelNumber& slot = numbered.labels[at];
            return slot ? &labelNumbered(slot) : createGeneratedLabel(label, kind, slot);
        }
        const std::int64_t secondOffset = std::int64_t(label.second) - numbered.secondBase;
        if (secondOffset >= 0 && secondOffset < std::int64_t(PairRun)) {
            if (at >= numbered.pairs.size()) numbered.pairs.resize(grown(numbered.pairs.size()));
            LabelNumber& slot = numbered.pairs[at].bySecond[std::size_t(secondOffset)];
            return slot ? &labelNumbered(slot) : createGeneratedLabel(label, kind, slot);
        }
    }
    LabelNumber& slot = generatedSlot(GeneratedKey{kind, label.first, label.second});
    return slot ? &labelNumbered(slot) : createGeneratedLabel(label, kind, slot);
}

namespace {

// A generated label's kind (never 0) and second number as the low word of
// TLabelSpec::m_parts, its mark bit set; 0 when they do not fit there.
std::uint32_t packedParts(std::uint32_t kind, std::int32_t second) {
    const std::uint32_t parts = (std::uint32_t(second) << 9) | (kind << 1) | 1;
    return kind <= 0xFF && (std::int32_t(parts) >> 9) == second ? parts : 0;
}

// Gives a new label the parts its name is made of. Its name is empty (it
// holds no text to release): the parts take its word.
void setParts(TLabelSpec& label, std::uint32_t parts, std::int32_t first) {
    label.m_parts = (std::uint64_t(std::uint32_t(first)) << 32) | parts;
}

} // namespace

TLabelSpec* CodeGenerator::createGeneratedLabel(const GeneratedLabel& label, std::uint32_t kind,
                                                LabelNumber& slot) {
    // Named only when a look-up by name or a report needs the name: most never do.
    const std::uint32_t parts = packedParts(kind, label.second);
    if (m_textLabelLikeGenerated || !parts || m_freeLabel == m_labelsEnd) [[unlikely]]
        return createGeneratedLabelSlow(label, kind, slot);
    TLabelSpec* const created = m_freeLabel++;
    setParts(*created, parts, label.first);
    slot = LabelNumber(++m_labelCount);
    return created;
}

[[gnu::noinline]] TLabelSpec* CodeGenerator::createGeneratedLabelSlow(const GeneratedLabel& label,
                                                                      std::uint32_t kind, LabelNumber& slot) {
    TLabelSpec* created = nullptr;
    if (m_textLabelLikeGenerated) {
        QString name = label.name();
        if (const LabelNumber existing = findLabelNumber(name)) {
            slot = existing;
            return &labelNumbered(existing);
        }
        created = addLabel(name);
    } else if (const std::uint32_t parts = packedParts(kind, label.second)) {
        created = addLabel();
        setParts(*created, parts, label.first);
    } else {
        created = addLabel(label.name());
    }
    slot = LabelNumber(m_labelCount);
    return created;
}

CodeGenerator::LabelNumber& CodeGenerator::generatedSlot(const GeneratedKey& key) {
    // Open addressing in a table of a power of two in size, at most three quarters full.
    if ((m_generatedCount + 1) * 4 > m_generatedSlots.size() * 3) {
        std::vector<GeneratedSlot> old = std::move(m_generatedSlots);
        m_generatedSlots.assign(std::max<std::size_t>(old.size() * 2, 256), GeneratedSlot{});
        const std::size_t mask = m_generatedSlots.size() - 1;
        for (const GeneratedSlot& entry : old) {
            if (!entry.label) continue;
            std::size_t i = generatedHash(entry.key.kind, entry.key.first, entry.key.second) & mask;
            while (m_generatedSlots[i].label)
                i = (i + 1) & mask;
            m_generatedSlots[i] = entry;
        }
    }
    const std::size_t mask = m_generatedSlots.size() - 1;
    std::size_t i = generatedHash(key.kind, key.first, key.second) & mask;
    for (; m_generatedSlots[i].label; i = (i + 1) & mask) {
        const GeneratedKey& other = m_generatedSlots[i].key;
        if (other.kind == key.kind && other.first == key.first && other.second == key.second)
            return m_generatedSlots[i].label;
    }
    // A free slot: the caller fills it (it always does).
    GeneratedSlot& added = m_generatedSlots[i];
    added.key = key;
    ++m_generatedCount;
    return added.label;
}

std::int32_t CodeGenerator::RegisterReference(const QString& name) {
    return registerReference(findOrCreateLabel(name));
}

std::int32_t CodeGenerator::RegisterReference(const GeneratedLabel& label) {
    return registerReference(findOrCreateLabel(label));
}

void CodeGenerator::DefineReferenceAddress(const QString& name) {
    defineReferenceAddress(findOrCreateLabel(name));
}

void CodeGenerator::DefineReferenceAddress(const CodeText& name) {
    defineReferenceAddress(findOrCreateLabel(name.text(), &name));
}

void CodeGenerator::DefineReferenceAddress(const GeneratedLabel& label) {
    defineReferenceAddress(findOrCreateLabel(label));
}

[[gnu::always_inline]] inline std::int32_t CodeGenerator::registerReference(TLabelSpec* label) {
    if (label->Address != -1) {
        const auto target = std::int32_t(label->Address + 1);
        if (m_last) m_last->vInteger = target;
        return target;
    }
    std::int32_t added = m_freeRefs;
    if (added >= 0) {
        m_freeRefs = m_refs[std::size_t(added)].next;
        m_refs[std::size_t(added)] = QueuedRef{m_last, -1};
    } else {
        added = std::int32_t(m_refs.size());
        m_refs.push_back(QueuedRef{m_last, -1});
    }
    // Into the ring after the last one, before the first.
    if (label->m_lastRef < 0) {
        m_refs[std::size_t(added)].next = added;
    } else {
        QueuedRef& last = m_refs[std::size_t(label->m_lastRef)];
        m_refs[std::size_t(added)].next = last.next;
        last.next = added;
    }
    label->m_lastRef = added;
    return 0;
}

[[gnu::always_inline]] inline void CodeGenerator::defineReferenceAddress(TLabelSpec* label) {
    label->Address = m_codeLine;
    const auto target = std::int32_t(label->Address + 1);
    const std::int32_t last = label->m_lastRef;
    if (last < 0) return;
    const std::int32_t first = m_refs[std::size_t(last)].next;
    for (std::int32_t i = first;; i = m_refs[std::size_t(i)].next) {
        if (TSimplifiedCode* code = m_refs[std::size_t(i)].code) code->vInteger = target;
        if (i == last) break;
    }
    // The ring is done with: opened after its last entry, it goes on the free chain.
    m_refs[std::size_t(last)].next = m_freeRefs;
    m_freeRefs = first;
    label->m_lastRef = -1;
}

void CodeGenerator::ClearLabelSpecs() {
    m_generatedSlots.clear();
    m_numberedKinds.clear();
    m_generatedCount = 0;
    std::fill(std::begin(m_kindCache), std::end(m_kindCache), KindEntry{});
    m_kinds.clear();
    m_kindTexts.clear();
    m_indexedLabelCount = 0;
    m_textLabelLikeGenerated = false;
    m_labelIndex.clear();
    m_labelIndexCount = 0;
    m_labelBlocks.clear();
    m_freeLabel = m_labelsEnd = nullptr;
    m_labelCount = 0;
    m_refs.clear();
    m_freeRefs = -1;
    m_referencesSolved = false;
}

void CodeGenerator::ReleaseGenerationTables() {
    std::vector<GeneratedSlot>().swap(m_generatedSlots);
    std::vector<NumberedKind>().swap(m_numberedKinds);
    m_generatedCount = 0;
    if (m_referencesSolved) {
        std::vector<QueuedRef>().swap(m_refs);
        m_freeRefs = -1;
    }
}

void CodeGenerator::SolveUndefinedReferences() {
    bool waiting = false;
    for (std::size_t index = 0; index < m_labelCount; ++index) {
        TLabelSpec& label = labelAt(index);
        const std::int32_t last = label.m_lastRef;
        if (last < 0) continue;
        nameLabel(label);
        const std::int32_t firstRef = m_refs[std::size_t(last)].next;
        if (m_isDebugScript) {
            if (TSimplifiedCode* entry = OriginalRoutineEntry(label.Name)) {
                for (std::int32_t i = firstRef;; i = m_refs[std::size_t(i)].next) {
                    if (TSimplifiedCode* code = m_refs[std::size_t(i)].code) m_externalTargets[code] = entry;
                    if (i == last) break;
                }
                label.m_lastRef = -1;
                continue;
            }
        }
        const TSimplifiedCode* first = m_refs[std::size_t(firstRef)].code;
        CompileError(QStringLiteral("Unknown method ou subroutine: '%1'").arg(label.Name.text()),
                     first ? first->vDebugInfo : 0);
        waiting = true; // a silent compile goes on past the report
    }
    m_referencesSolved = !waiting;
}

TSimplifiedCode* CodeGenerator::ExternalCallTarget(const TSimplifiedCode& call) const {
    if (m_externalTargets.empty()) return nullptr;
    auto it = m_externalTargets.find(&call);
    return it == m_externalTargets.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------- stores

void CodeGenerator::emitGlobalStore(std::int32_t index, const CodeText& name, bool byRef) {
    if (byRef) {
        CompileError(
            QStringLiteral("Internal error: Trying to generate StoreGlobalVarRef(%1)").arg(name.text()),
            ScanningInputPos());
        return;
    }
    TSimplifiedCode* code = AppendInstruction(inStoreGlobalVar);
    code->vInteger = index;
    code->vString = name;
    code->vDebugInfo = ScanningInputPos();
}

void CodeGenerator::OptimizeVarTest(std::int32_t caseVarIndex, const CodeText& caseVarName,
                                    const QString& jumpLabel, std::uint8_t condition) {
    appendVarTest(caseVarIndex, caseVarName, findOrCreateLabel(jumpLabel), condition);
}

void CodeGenerator::OptimizeVarTest(std::int32_t caseVarIndex, const CodeText& caseVarName,
                                    const GeneratedLabel& jumpLabel, std::uint8_t condition) {
    appendVarTest(caseVarIndex, caseVarName, findOrCreateLabel(jumpLabel), condition);
}

void CodeGenerator::appendVarTest(std::int32_t caseVarIndex, const CodeText& caseVarName, TLabelSpec* label,
                                  std::uint8_t condition) {
    TSimplifiedCode* code = AppendInstruction(inVarTest);
    code->vInteger = registerReference(label);
    code->vByte = condition;
    code->vInteger2 = caseVarIndex;
    code->vString = caseVarName;
    code->vDebugInfo = ScanningInputPos();
}

// ---------------------------------------------------------------- host members

void CodeGenerator::writeMemberRef(const NamedItem* member, std::int32_t memberIndex, TatClass* cls,
                                   MemberRefKind kind, TSimplifiedCode* instruction) {
    instruction->vProc = TGenericProc{};
    instruction->vSave2 = kind;
    if (!member || !cls) return;
    instruction->vString2 = cls->Name();
    TatClasses* registry = cls->Collection();
    const std::int32_t classIndex = registry ? registry->IndexOfItem(cls) : -1;
    // An index that does not fit its field would name another member: such a
    // member is bound late, by the name the instruction carries.
    if (memberIndex < 0 || memberIndex > MaxRefMemberIndex || classIndex < 0 || classIndex > MaxRefClassIndex)
        return;
    instruction->vSave2 = EncodeMemberRef(kind, memberIndex, classIndex);
    // Compiled code now refers to both by index: the registry refuses to remove them.
    const_cast<NamedItem*>(member)->MarkUsedByCode();
    cls->MarkUsedByCode();
}

void CodeGenerator::RelativeGetterRef(TatProperty* property, TSimplifiedCode* instruction) {
    TatClass* cls = property ? property->atClass() : nullptr;
    writeMemberRef(property, cls ? cls->Properties().IndexOfItem(property) : -1, cls, mrPropertyRead,
                   instruction);
}

void CodeGenerator::RelativeSetterRef(TatProperty* property, TSimplifiedCode* instruction) {
    TatClass* cls = property ? property->atClass() : nullptr;
    writeMemberRef(property, cls ? cls->Properties().IndexOfItem(property) : -1, cls, mrPropertyWrite,
                   instruction);
}

void CodeGenerator::RelativeMethodRef(TatMethod* method, TSimplifiedCode* instruction) {
    TatClass* cls = method ? method->atClass() : nullptr;
    writeMemberRef(method, cls ? cls->Methods().IndexOfItem(method) : -1, cls, mrMethodCall, instruction);
}

// ---------------------------------------------------------------- errors

void CodeGenerator::CompileError(const QString& message, std::int32_t position) {
    if (m_silentCompilation) return;
    int row = 0;
    int col = 0;
    GetRowColFromSource(position - 1, row, col);
    CompileError(message, row, col);
}

void CodeGenerator::CompileError(const QString& message, int row, int col) {
    if (m_silentCompilation) return;
    ReportCompileError(message, row, col);
}

void CodeGenerator::RuntimeError(const QString& message) {
    ReportRuntimeError(message);
}

// ---------------------------------------------------------------- positions

std::int32_t CodeGenerator::ScanningInputPos() const {
    const TatSyntaxParser* parser = CodeParser();
    return parser ? parser->ScanningInputPos() : 0;
}

void CodeGenerator::ExpandDebugPositions() {
    if (m_expandedDebugInfo) return;
    if (m_positionsDeferred) {
        expandDeferredPositions();
        return;
    }
    const TatSyntaxParser* parser = CodeParser();
    expandPositions(parser ? parser->MainInput() : QString());
}

void CodeGenerator::DeferDebugPositions() {
    if (m_expandedDebugInfo) return;
    const TatSyntaxParser* parser = CodeParser();
    m_positionsText = parser ? parser->MainInput() : QString();
    m_positionsDeferred = true;
}

void CodeGenerator::expandDeferredPositions() const {
    const QString text = std::exchange(m_positionsText, QString());
    m_positionsDeferred = false;
    expandPositions(text);
}

void CodeGenerator::expandPositions(const QString& text) const {
    // The 1-based positions of the line feeds, found once. Instructions come
    // mostly in source order, many on the line of the one before: while a
    // position stays within the current line (after the line feed at
    // lineStart, up to the one at lineEnd, or up to the end of the text on
    // the last line) only its column is new. Otherwise the position is
    // clamped into the text and the number of line feeds before it is found
    // from the previous one by a short walk over this list.
    const LineFeeds lineFeeds = lineFeedPositions(text);
    const int* const feeds = lineFeeds.positions.get();
    const std::size_t feedCount = lineFeeds.count;
    const int length = int(text.size());
    std::size_t before = 0; // line feeds before the current line
    int lineStart = 0;
    int lineEnd = feedCount == 0 ? length + 1 : feeds[0];
    std::int32_t rowInfo = MakeDebugInfo(1, 0);
    // A removed record may still hang behind the last: the walk stops there.
    const TSimplifiedCode* const end = m_last ? m_last->Next : nullptr;
    for (TSimplifiedCode* code = m_first; code != end; code = code->Next) {
        int pos = code->vDebugInfo;
        if (pos <= lineStart || pos > lineEnd) {
            pos = std::clamp(pos, 1, length + 1);
            while (before < feedCount && feeds[before] < pos)
                ++before;
            while (before > 0 && feeds[before - 1] >= pos)
                --before;
            lineStart = before ? feeds[before - 1] : 0;
            lineEnd = before < feedCount ? feeds[before] : length + 1;
            rowInfo = MakeDebugInfo(int(before) + 1, 0);
        }
        // Row and column saturate apart, so their parts combine by bits. The
        // column is at least 1 here (pos lies after lineStart): only its top
        // needs the bound.
        code->vDebugInfo =
            rowInfo | std::int32_t(std::uint32_t(std::min(pos - lineStart, MaxDebugColumn)) << 20);
    }
    m_expandedDebugInfo = true;
}

void CodeGenerator::GetRowColFromSource(int offset, int& row, int& col) const {
    const TatSyntaxParser* parser = CodeParser();
    GetRowColFromStrings(parser ? parser->Strings() : QStringList(), offset, row, col);
}

void CodeGenerator::GetRowColFromInst(const TSimplifiedCode* instruction, int& row, int& col) const {
    const TatSyntaxParser* parser = CodeParser();
    GetRowColFromInstStrings(parser ? parser->Strings() : QStringList(), instruction, row, col);
}

void CodeGenerator::GetRowColFromInstStrings(const QStringList& lines, const TSimplifiedCode* instruction,
                                             int& row, int& col) const {
    if (!instruction) {
        row = col = 0;
        return;
    }
    ReadyDebugPositions();
    if (m_expandedDebugInfo) {
        row = LineNumberFromDebugInfo(instruction->vDebugInfo) + 1;
        col = ColNumberFromDebugInfo(instruction->vDebugInfo) + 1;
        return;
    }
    GetRowColFromStrings(lines, instruction->vDebugInfo - 1, row, col);
}

QString CodeGenerator::ErrorComplement(std::int32_t position) const {
    int row = 0;
    int col = 0;
    if (m_expandedDebugInfo) {
        row = LineNumberFromDebugInfo(position) + 1;
        col = ColNumberFromDebugInfo(position) + 1;
    } else {
        GetRowColFromSource(position - 1, row, col);
    }
    return QStringLiteral(".\r\nSource position: %1,%2").arg(row).arg(col);
}

// ---------------------------------------------------------------- state

void CodeGenerator::SetIsDebugScript(bool value) {
    m_isDebugScript = value;
}

void CodeGenerator::ResetCodeGeneration() {
    ClearLabelSpecs();
    ClearStacks();
    ClearInstructions();
    m_externalTargets.clear();
    SetExpandedDebugInfo(false);
}

void CodeGenerator::SetExpandedDebugInfo(bool value) {
    m_expandedDebugInfo = value;
    m_positionsDeferred = false;
    m_positionsText = QString();
}

} // namespace vorn
