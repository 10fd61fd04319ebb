#pragma once

#include "platform/orm/entity.h"

#include <QList>
#include <QUuid>

namespace vorn::orm {

class MemberDescriptor;
class ListProxyBase;

// Loads lazy members on first read; the object manager implements it and sets
// itself on the proxies of the entities it materialises (and owns).
class LazyLoader {
public:
    virtual ~LazyLoader() = default;
    virtual Entity* loadReference(const MemberDescriptor& member, const QUuid& key) = 0;
    virtual void loadList(const Entity& owner, const MemberDescriptor& member, ListProxyBase& list) = 0;
};

// Type-erased part of a lazy single reference. Unloaded, it holds the key read
// from the owner's row; reading it asks the loader once. A proxy that no
// loader was set on (a new entity) simply holds what was set.
class ProxyBase {
public:
    ProxyBase() = default;
    ProxyBase(const ProxyBase&) = delete;
    ProxyBase& operator=(const ProxyBase&) = delete;

    bool isLoaded() const noexcept { return m_loader == nullptr; }
    // Key of the unloaded target (null GUID when the row held none).
    const QUuid& pendingKey() const noexcept { return m_key; }
    // Target without loading; null while unloaded.
    Entity* peek() const noexcept { return m_loader ? nullptr : m_value; }

    Entity* getEntity() {
        if (m_loader) {
            Entity* loaded = m_loader->loadReference(*m_member, m_key);
            m_value = loaded;
            m_loader = nullptr;
            m_key = QUuid();
        }
        return m_value;
    }
    void setEntity(Entity* value) noexcept {
        m_value = value;
        m_loader = nullptr;
        m_key = QUuid();
    }
    // Called by the object manager when it materialises the owner.
    void setPending(LazyLoader* loader, const MemberDescriptor* member, const QUuid& key) noexcept {
        m_value = nullptr;
        if (key.isNull()) {
            m_loader = nullptr;
            m_key = QUuid();
            return;
        }
        m_loader = loader;
        m_member = member;
        m_key = key;
    }

private:
    Entity* m_value = nullptr;
    LazyLoader* m_loader = nullptr;
    const MemberDescriptor* m_member = nullptr;
    QUuid m_key;
};

// Lazy single reference to an entity of class T (not owned).
template <class T> class Proxy : public ProxyBase {
public:
    using TargetType = T;
    T* get() { return static_cast<T*>(getEntity()); }
    void set(T* value) noexcept { setEntity(value); }
};

// Type-erased part of a list of entities: the list object belongs to its owner,
// the entities in it do not.
class ListProxyBase {
public:
    ListProxyBase() = default;
    ListProxyBase(const ListProxyBase&) = delete;
    ListProxyBase& operator=(const ListProxyBase&) = delete;
    virtual ~ListProxyBase() = default;

    bool isLoaded() const noexcept { return m_loader == nullptr; }
    void ensureLoaded() {
        if (m_loader) {
            // Elements added before the first read are kept after the stored ones.
            QList<Entity*> added;
            for (qsizetype i = 0; i < entityCount(); ++i)
                added.append(entityAt(i));
            clearEntities();
            try {
                m_loader->loadList(*m_owner, *m_member, *this);
            } catch (...) {
                clearEntities();
                for (Entity* e : added)
                    appendEntity(e);
                throw;
            }
            m_loader = nullptr;
            for (Entity* e : added) {
                bool present = false;
                for (qsizetype i = 0; i < entityCount() && !present; ++i)
                    present = entityAt(i) == e;
                if (!present) appendEntity(e);
            }
        }
    }
    void setPending(LazyLoader* loader, const Entity* owner, const MemberDescriptor* member) noexcept {
        m_loader = loader;
        m_owner = owner;
        m_member = member;
    }
    void markLoaded() noexcept { m_loader = nullptr; }

    // Generic view of the elements (does not load).
    virtual qsizetype entityCount() const = 0;
    virtual Entity* entityAt(qsizetype index) const = 0;
    // Appends when the entity is of the element class; answers whether it did.
    virtual bool appendEntity(Entity* entity) = 0;
    virtual void clearEntities() = 0;

private:
    LazyLoader* m_loader = nullptr;
    const Entity* m_owner = nullptr;
    const MemberDescriptor* m_member = nullptr;
};

// A list of T*, loaded on first read when its owner came from the store.
template <class T> class ListProxy : public ListProxyBase {
public:
    using ElementType = T;
    QList<T*>& get() {
        ensureLoaded();
        return m_items;
    }
    // The list as it stands, without loading.
    QList<T*>& items() noexcept { return m_items; }
    const QList<T*>& items() const noexcept { return m_items; }

    qsizetype entityCount() const override { return m_items.size(); }
    Entity* entityAt(qsizetype index) const override { return m_items.at(index); }
    bool appendEntity(Entity* entity) override {
        T* typed = dynamic_cast<T*>(entity);
        if (!typed) return false;
        m_items.append(typed);
        return true;
    }
    void clearEntities() override { m_items.clear(); }

private:
    QList<T*> m_items;
};

} // namespace vorn::orm
