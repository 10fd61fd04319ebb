/*
 * Supports routine libraries: a process-wide cache that converts a routine table's Latin-1 texts
 * into QStrings once, the retiring of library members that removal from the registry refuses, a
 * range-checked position argument, and the global library list. TableTexts runs under one mutex
 * and never frees its entries, so the text pointers it returns stay valid for the whole process.
 * RemoveLibraryMethod and RemoveLibraryProperty first try the registry removal; on
 * EatInternalError they rebind the member to retiredMember, which raises RetiredMemberError with
 * the member's name.
 */
#include "engine/runtime/library_framework.h"

#include "engine/model/classes.h"
#include "engine/model/engine_errors.h"
#include "engine/model/named_items.h"
#include "engine/runtime/virtual_machine.h"
#include "platform/rtl/sys_errors.h"
#include "platform/rtti/ascii_name.h"
#include "platform/rtti/live_objects.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace vorn {

namespace {

// Its data is the retired member itself, bound as a NamedItem, so the error can name it.
void retiredMember(void* member, TatVirtualMachine&) {
    RetiredMemberError(static_cast<const NamedItem*>(member)->Name());
}

// The converted texts of one routine table.
struct ConvertedTable {
    const void* table;
    std::vector<QString> texts; // raw-data strings into `block`
    QString block;              // every text, each followed by a null; never changed
    bool distinctNames;
};

// A null source matches only a null QString, which is what a missing text becomes. Example: "ab"
// against "abc" passes k = 0 and 1, then latin1[2] is 'c', not '\0', so the result is false.
bool sameText(const QString& converted, const char* latin1) {
    if (!latin1) return converted.isNull();
    // constData, not utf16: that would copy a raw-data string to terminate it.
    const QChar* c = converted.constData();
    const qsizetype n = converted.size();
    for (qsizetype k = 0; k < n; ++k)
        if (latin1[k] == '\0' || c[k].unicode() != static_cast<unsigned char>(latin1[k])) return false;
    return latin1[n] == '\0';
}

// True when no two of the texts at `first`, `first + step`, ... are the same
// name (case ignored).
bool distinctNames(const std::vector<QString>& texts, std::size_t step) {
    // Sorting (hash, index) pairs means only texts with equal hashes are compared with sameName,
    // so a hash collision alone is not taken as a duplicate.
    std::vector<std::pair<std::size_t, std::size_t>> hashes; // (hash, index)
    hashes.reserve(texts.size() / step);
    for (std::size_t i = 0; i < texts.size(); i += step)
        hashes.emplace_back(rtti::nameHash(texts[i]), i);
    std::sort(hashes.begin(), hashes.end());
    for (std::size_t a = 0; a < hashes.size(); ++a)
        for (std::size_t b = a + 1; b < hashes.size() && hashes[b].first == hashes[a].first; ++b)
            if (rtti::sameName(texts[hashes[a].second], texts[hashes[b].second])) return false;
    return true;
}

} // namespace

namespace library_detail {

TableText TableTexts(const void* table, std::size_t rows, std::size_t perRow,
                     const char* (*textAt)(const void* table, std::size_t i)) {
    // Never freed, so that no copy of a name outlives its text, not even in
    // objects destroyed at exit; reachable, so not reported as a leak.
    static auto* converted = new std::vector<std::unique_ptr<ConvertedTable>>();
    static std::mutex lock;
    const std::lock_guard guard(lock);
    // Newest entries are searched first. An entry is reused only when the table address, the text
    // count and every text match, so a table at the same address with changed texts gets a new
    // entry while the old one stays.
    const std::size_t count = rows * perRow;
    for (auto it = converted->rbegin(); it != converted->rend(); ++it) {
        const ConvertedTable& entry = **it;
        if (entry.table != table || entry.texts.size() != count) continue;
        bool same = true;
        for (std::size_t i = 0; i < count && same; ++i)
            same = sameText(entry.texts[i], textAt(table, i));
        if (same) return {entry.texts.data(), entry.distinctNames};
    }
    auto entry = std::make_unique<ConvertedTable>();
    entry->table = table;
    // One conversion of all texts, each ended by a null.
    constexpr std::size_t kNone = std::size_t(-1);
    std::vector<const char*> sources(count);
    std::vector<std::size_t> lengths(count, kNone);
    std::size_t total = 0;
    for (std::size_t i = 0; i < count; ++i)
        if ((sources[i] = textAt(table, i))) {
            lengths[i] = std::strlen(sources[i]);
            total += lengths[i] + 1;
        }
    // Example: the texts "Min", null and "Max" give lengths 3, kNone and 3, and a total of 8
    // bytes, nulls included.
    QByteArray latin1(qsizetype(total), Qt::Uninitialized);
    char* out = latin1.data();
    for (std::size_t i = 0; i < count; ++i)
        if (lengths[i] != kNone) {
            std::memcpy(out, sources[i], lengths[i] + 1);
            out += lengths[i] + 1;
        }
    // fromLatin1 keeps the embedded nulls, so the block has the same layout as the bytes, and the
    // loop below can step over each null.
    entry->block = QString::fromLatin1(latin1);
    entry->texts.reserve(count);
    const QChar* next = entry->block.constData();
    for (std::size_t i = 0; i < count; ++i) {
        if (lengths[i] == kNone) {
            entry->texts.emplace_back();
            continue;
        }
        // fromRawData does not copy, so each text points into `block`; this is why the block is
        // never changed and entries are never freed.
        entry->texts.push_back(QString::fromRawData(next, qsizetype(lengths[i])));
        next += lengths[i] + 1;
    }
    // When perRow is 0 the result is false without calling distinctNames, whose step of 0 would
    // divide by zero in reserve and never advance its loop.
    entry->distinctNames = perRow > 0 && distinctNames(entry->texts, perRow);
    converted->push_back(std::move(entry));
    return {converted->back()->texts.data(), converted->back()->distinctNames};
}

} // namespace library_detail

void RetiredMemberError(const QString& name) {
    RaiseRuntimeError(QStringLiteral("'%1' is no longer available").arg(name));
}

std::int32_t PositionArg(TatVirtualMachine& machine, int index) {
    const std::int64_t value = machine.GetInputArgAsInt64(index);
    // A value such as 2^32 + 1 would otherwise cut down to 1; here it raises a range error.
    if (value != std::int32_t(value)) RaiseRangeError();
    return std::int32_t(value);
}

void RemoveLibraryMethod(TatClass& cls, TatMethod* method) {
    if (!method) return;
    // When the registry refuses the removal with EatInternalError, the member stays and only its
    // procedure is replaced.
    try {
        cls.RemoveMethod(method);
    } catch (const EatInternalError&) {
        method->FProc = GenericProc(TMachineProc{&retiredMember, static_cast<NamedItem*>(method)});
    }
}

void RemoveLibraryProperty(TatClass& cls, TatProperty* property) {
    if (!property) return;
    try {
        cls.RemoveProperty(property);
    } catch (const EatInternalError&) {
        const TGenericProc retired =
            GenericProc(TMachineProc{&retiredMember, static_cast<NamedItem*>(property)});
        property->FGetter = retired;
        // The setter is replaced only when one exists, so a read-only property stays read-only.
        if (property->FSetter.code) property->FSetter = retired;
    }
}

VORN_RTTI_CLASS(TraDizedierLibrary, rtti::ClassBuilder<TraDizedierLibrary>("TraDizedierLibrary"))

QString DefaultLibraryName(const QString& className) {
    // Only the first character is checked: "TMathLibrary" gives "MathLibrary", and an empty name
    // is returned unchanged.
    if (!className.isEmpty() && (className.front() == u'T' || className.front() == u't'))
        return className.mid(1);
    return className;
}

TraDizedierLibrary::TraDizedierLibrary(TatCustomScripter* scripter) : FScripter(scripter) {}

TraDizedierLibrary::~TraDizedierLibrary() {
    // The scripter makes every instance a live object when it adds it; a freed
    // instance must never be reachable through an old accessor result.
    LiveObjects::remove(this);
}

void TraDizedierLibrary::SelfProc(TatVirtualMachine& machine) {
    machine.ReturnOutputArg(Variant::fromObject(this));
}

TatLibraryListItem* TatLibraryList::Add(const TraDizedierLibraryClass* libraryClass, bool explicitLoad) {
    m_items.push_back(std::make_unique<TatLibraryListItem>(libraryClass, explicitLoad));
    return m_items.back().get();
}

TatLibraryListItem* TatLibraryList::GetItem(int index) const {
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_items[std::size_t(index)].get();
}

TatLibraryListItem* TatLibraryList::FindByLibraryName(const QString& libName) const {
    for (const auto& item : m_items)
        if (item->LibraryClass() && rtti::sameName(item->LibraryClass()->LibraryName(), libName))
            return item.get();
    return nullptr;
}

void TatLibraryList::Remove(const TraDizedierLibraryClass* libraryClass) {
    // Only the first match is erased; duplicates that Add allowed remain, and the unique_ptr frees
    // the erased item.
    for (auto it = m_items.begin(); it != m_items.end(); ++it)
        if ((*it)->LibraryClass() == libraryClass) {
            m_items.erase(it);
            return;
        }
}

TatLibraryList& atLibraryList() {
    static TatLibraryList list;
    return list;
}

TatLibraryListItem* RegisterScripterLibrary(const TraDizedierLibraryClass& libraryClass, bool explicitLoad) {
    return atLibraryList().Add(&libraryClass, explicitLoad);
}

} // namespace vorn
