#pragma once

// A dictionary that keeps its entries in the order they were added: lookups by
// hash, enumeration in insertion order, so that walks over items and the
// project file come out the same on every run.

#include "engine/model/named_items.h"

#include <QHash>
#include <QString>

#include <utility>
#include <vector>

namespace vorn {

// The dictionary errors, with the texts the project's messages name.
inline QString DuplicatesNotAllowedText() {
    return QStringLiteral("Duplicates not allowed");
}
inline QString ItemNotFoundText() {
    return QStringLiteral("Item not found");
}

template <class K, class V> class OrderedDictionary {
public:
    using Entry = std::pair<K, V>;

    qsizetype size() const { return qsizetype(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }
    bool contains(const K& key) const { return m_index.contains(key); }

    V* find(const K& key) {
        const auto it = m_index.constFind(key);
        return it == m_index.cend() ? nullptr : &m_entries[std::size_t(*it)].second;
    }
    const V* find(const K& key) const { return const_cast<OrderedDictionary*>(this)->find(key); }

    // The value under `key`; EListError "Item not found" when there is none.
    const V& at(const K& key) const {
        if (const V* v = find(key)) return *v;
        throw EListError(ItemNotFoundText());
    }

    // Adds the pair unless the key is present; false (and nothing changed) when it is.
    bool tryAdd(K key, V value) {
        if (m_index.contains(key)) return false;
        m_index.insert(key, qsizetype(m_entries.size()));
        m_entries.emplace_back(std::move(key), std::move(value));
        return true;
    }
    // Adds the pair; EListError "Duplicates not allowed" when the key is present.
    void add(K key, V value) {
        if (!tryAdd(std::move(key), std::move(value))) throw EListError(DuplicatesNotAllowedText());
    }
    // Replaces the value of a present key in place, else adds the pair.
    void addOrSet(K key, V value) {
        if (V* v = find(key))
            *v = std::move(value);
        else
            tryAdd(std::move(key), std::move(value));
    }
    bool remove(const K& key) {
        const auto it = m_index.constFind(key);
        if (it == m_index.cend()) return false;
        const qsizetype at = *it;
        m_entries.erase(m_entries.begin() + at);
        m_index.remove(key);
        for (auto i = m_index.begin(); i != m_index.end(); ++i)
            if (*i > at) --*i;
        return true;
    }
    void clear() {
        m_entries.clear();
        m_index.clear();
    }

    auto begin() { return m_entries.begin(); }
    auto end() { return m_entries.end(); }
    auto begin() const { return m_entries.cbegin(); }
    auto end() const { return m_entries.cend(); }

private:
    std::vector<Entry> m_entries;
    QHash<K, qsizetype> m_index;
};

} // namespace vorn
