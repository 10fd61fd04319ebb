#pragma once

// Room for the pre-decoded array reserved at the link and written entry by
// entry later: the pages of a mapping take memory only once written, and an
// entry never written reads as zero bytes. The room never moves while it is
// kept, so a run of the fast loop may hold its address.

#include <cstddef>
#include <type_traits>

namespace vorn::vm_detail {

// `bytes` of zero bytes whose pages take memory when first written; given
// back with the same size.
void* reserveZeroedPages(std::size_t bytes);
void releaseZeroedPages(void* pages, std::size_t bytes) noexcept;

template <class T> class ReservedArray {
public:
    ReservedArray() = default;
    ReservedArray(const ReservedArray&) = delete;
    ReservedArray& operator=(const ReservedArray&) = delete;
    ~ReservedArray() { release(); }

    // Room for `capacity` entries of zero bytes and as many entries in use;
    // the room before given back.
    void reserve(std::size_t capacity) {
        static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
        release();
        m_data = static_cast<T*>(reserveZeroedPages(capacity * sizeof(T)));
        m_capacity = m_size = capacity;
    }
    // The room given back: no entries.
    void release() noexcept {
        if (m_data) releaseZeroedPages(m_data, m_capacity * sizeof(T));
        m_data = nullptr;
        m_capacity = m_size = 0;
    }
    // The entries in use: the first `size` (at most the room); the room and
    // its address stay.
    void resize(std::size_t size) { m_size = size < m_capacity ? size : m_capacity; }
    void clear() { m_size = 0; }

    T* data() const { return m_data; }
    std::size_t size() const { return m_size; }
    T& operator[](std::size_t index) const { return m_data[index]; }

private:
    T* m_data = nullptr;
    std::size_t m_capacity = 0;
    std::size_t m_size = 0;
};

} // namespace vorn::vm_detail
