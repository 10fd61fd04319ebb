#pragma once

#include "platform/rtl/exception.h"
#include "platform/rtl/sys_errors.h"
#include "platform/rtti/ascii_name.h"

#include <QString>
#include <QStringView>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace vorn {

// Index errors of a collection raise EListError.
[[noreturn]] void ListIndexError(int index);

class NamedItemsBase;

// An item of a collection that scripts find by name. Not polymorphic: a
// collection frees its items as their own type, and a script's symbol table
// holds thousands of them, each a word smaller without a table pointer.
class NamedItem {
public:
    const QString& Name() const { return m_name; }
    void SetName(const QString& name);
    // Compiled code refers to this item by index from now on (see removal).
    void MarkUsedByCode() { m_usedByCode = true; }
    bool UsedByCode() const { return m_usedByCode; }

protected:
    // The collection the item was added to; null before.
    NamedItemsBase* List() const { return m_list; }

private:
    friend class NamedItemsBase;
    QString m_name;
    NamedItemsBase* m_list = nullptr;
    // Where the item last stood in its collection: checked before a search.
    mutable int m_indexHint = -1;
    bool m_usedByCode = false;
};

class NamedItemsBase {
public:
    enum Direction : std::uint8_t { SearchFromFirst, SearchFromLast };
    // The name index is rebuilt on the next look-up.
    void Invalidate() {
        m_indexValid = false;
        NoteChange();
    }
    // Counts every change of any collection that can change what a name
    // finds (an item added, removed or renamed): an answer remembered from a
    // look-up holds while this stays the same.
    static std::uint64_t Generation() { return s_generation.load(std::memory_order_relaxed); }
    // The same for this collection alone: the count above as this
    // collection's last change left it, 0 while it never changed (and is
    // empty). No two changes of any collections share a stamp.
    std::uint64_t Stamp() const { return m_stamp; }

protected:
    explicit NamedItemsBase(Direction direction) : m_direction(direction) {}
    static void Attach(NamedItem& item, NamedItemsBase* list) { item.m_list = list; }
    static int IndexHint(const NamedItem& item) { return item.m_indexHint; }
    static void SetIndexHint(const NamedItem& item, int index) { item.m_indexHint = index; }
    void NoteChange() { m_stamp = s_generation.fetch_add(1, std::memory_order_relaxed) + 1; }
    Direction m_direction;
    mutable bool m_indexValid = false;
    // The name index's entries (kept here, where it fills the padding).
    mutable std::uint32_t m_indexCount = 0;
    std::uint64_t m_stamp = 0;

private:
    static inline std::atomic<std::uint64_t> s_generation{1};
};

inline void NamedItem::SetName(const QString& name) {
    // A change of letter case keeps the item's place in the name index.
    const bool sameKey = rtti::sameName(m_name, name);
    m_name = name;
    if (m_list && !sameKey) m_list->Invalidate();
}

// An owning, ordered collection of named items with case-insensitive look-up
// in a fixed direction: from the first item (the first of equal names wins)
// or from the last (the one added last wins). Long lists keep a hash index
// of the winning entry per name: an open-addressed table of name hashes and
// item positions, which the items' own names complete, so that entering a
// name neither allocates nor copies it. Look-ups never allocate.
template <class T> class NamedItems : public NamedItemsBase {
public:
    explicit NamedItems(Direction direction) : NamedItemsBase(direction) {}
    NamedItems(const NamedItems&) = delete;
    NamedItems& operator=(const NamedItems&) = delete;

    int Count() const { return int(m_items.size()); }
    T* Items(int index) const {
        if (index < 0 || index >= Count()) ListIndexError(index);
        return m_items[std::size_t(index)].get();
    }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

    int IndexOf(QStringView name) const {
        if (m_items.size() < IndexThreshold) return Scan(name);
        if (!m_indexValid) Rebuild();
        const auto hash = std::uint32_t(rtti::nameHash(name));
        const std::size_t mask = m_index.size() - 1;
        for (std::size_t s = hash & mask;; s = (s + 1) & mask) {
            const IndexSlot& slot = m_index[s];
            if (slot.item < 0) return -1;
            if (slot.hash == hash && rtti::sameName(m_items[std::size_t(slot.item)]->Name(), name))
                return slot.item;
        }
    }
    T* Find(QStringView name) const {
        const int i = IndexOf(name);
        return i < 0 ? nullptr : m_items[std::size_t(i)].get();
    }
    int IndexOfItem(const T* item) const {
        if (!item) return -1;
        const auto hint = std::size_t(unsigned(IndexHint(*item)));
        if (hint < m_items.size() && m_items[hint].get() == item) return int(hint);
        for (std::size_t i = 0; i < m_items.size(); ++i)
            if (m_items[i].get() == item) {
                SetIndexHint(*item, int(i));
                return int(i);
            }
        return -1;
    }

    T* Append(std::unique_ptr<T> item) {
        NoteChange();
        Attach(*item, this);
        SetIndexHint(*item, Count());
        m_items.push_back(std::move(item));
        if (m_indexValid) enter(Count() - 1);
        return m_items.back().get();
    }
    // Room for `count` items without growing.
    void Reserve(std::size_t count) { m_items.reserve(count); }
    // Frees an item (null or foreign: nothing).
    void Delete(T* item) {
        auto it =
            std::find_if(m_items.begin(), m_items.end(), [&](const auto& p) { return p.get() == item; });
        if (it == m_items.end()) return;
        std::unique_ptr<T> doomed = std::move(*it);
        m_items.erase(it);
        Invalidate();
        doomed.reset();
    }
    void Clear() {
        std::vector<std::unique_ptr<T>> doomed;
        doomed.swap(m_items);
        Invalidate();
        // Free from the last so later items never outlive what they refer to.
        while (!doomed.empty())
            doomed.pop_back();
    }
    ~NamedItems() { Clear(); }

private:
    static constexpr std::size_t IndexThreshold = 8;

    int Scan(QStringView name) const {
        const int n = Count();
        if (m_direction == SearchFromLast) {
            for (int i = n - 1; i >= 0; --i)
                if (rtti::sameName(m_items[std::size_t(i)]->Name(), name)) return i;
        } else {
            for (int i = 0; i < n; ++i)
                if (rtti::sameName(m_items[std::size_t(i)]->Name(), name)) return i;
        }
        return -1;
    }
    // A slot of the name index; a free one has no item (-1).
    struct IndexSlot {
        std::uint32_t hash = 0;
        std::int32_t item = -1;
    };
    void Rebuild() const {
        std::size_t size = 16;
        while (size < 2 * (m_items.size() + 1))
            size *= 2;
        m_index.assign(size, IndexSlot{});
        m_indexCount = 0;
        for (std::size_t i = 0; i < m_items.size(); ++i)
            enter(int(i));
        m_indexValid = true;
    }
    // Enters item `i` under its name: in a free slot, or over the item of the
    // same name when the one added last wins.
    void enter(int i) const {
        if (2 * (m_indexCount + 1) > m_index.size()) grow();
        const QString& name = m_items[std::size_t(i)]->Name();
        const auto hash = std::uint32_t(rtti::nameHash(name));
        const std::size_t mask = m_index.size() - 1;
        std::size_t s = hash & mask;
        for (; m_index[s].item >= 0; s = (s + 1) & mask) {
            IndexSlot& slot = m_index[s];
            if (slot.hash == hash && rtti::sameName(m_items[std::size_t(slot.item)]->Name(), name)) {
                if (m_direction == SearchFromLast) slot.item = i;
                return;
            }
        }
        m_index[s] = {hash, i};
        ++m_indexCount;
    }
    // Doubles the index; its entries have distinct names, so each goes to
    // the first free slot of its probe.
    void grow() const {
        std::vector<IndexSlot> old(std::max<std::size_t>(2 * m_index.size(), 16));
        old.swap(m_index);
        const std::size_t mask = m_index.size() - 1;
        for (const IndexSlot& entry : old) {
            if (entry.item < 0) continue;
            std::size_t s = entry.hash & mask;
            while (m_index[s].item >= 0)
                s = (s + 1) & mask;
            m_index[s] = entry;
        }
    }

    std::vector<std::unique_ptr<T>> m_items;
    mutable std::vector<IndexSlot> m_index;
};

} // namespace vorn
