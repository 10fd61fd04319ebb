#pragma once

// Room for the pre-decoded array reserved at the link and written entry by
// entry later: the pages of a mapping take memory only once written, and an
// entry never written reads as zero bytes. The room never moves while it is
// kept, so a run of the fast loop may hold its address.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace vorn::vm_detail {

// The pages a stretch of the room has (see ReservedArray::prepare).
constexpr std::size_t kZeroedStretchPages = 16;

// `bytes` of zero bytes whose pages take memory when first written; given
// back with the same size.
void* reserveZeroedPages(std::size_t bytes);
void releaseZeroedPages(void* pages, std::size_t bytes) noexcept;
// The bytes of a stretch of pages where room of `bytes` is a mapping; 0
// where it is zeroed heap memory.
std::size_t zeroedStretchSize(std::size_t bytes);
// Asks for the pages of the `bytes` from `first` (page-aligned) of a mapping
// to be present, in one request; where the system cannot, each page comes
// when first written.
void populateZeroedPages(void* first, std::size_t bytes) noexcept;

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
        m_stretchSize = zeroedStretchSize(capacity * sizeof(T));
        m_present.assign(m_stretchSize ? (capacity * sizeof(T) + m_stretchSize - 1) / m_stretchSize : 0,
                         false);
    }
    // The entries from `first` up to `last` are about to be written: the
    // stretches of the room that hold them and are not present yet come in
    // one request each. A first write to a page faults, which in a virtual
    // machine costs several times what the request costs for the page, and
    // routines written one after another mostly lie side by side, so a
    // stretch is several pages; one no entry is written to takes no memory.
    void prepare(std::size_t first, std::size_t last) {
        if (!m_stretchSize || first >= last || last > m_capacity) return;
        const auto base = reinterpret_cast<std::uintptr_t>(m_data);
        const std::size_t bytes = m_capacity * sizeof(T);
        std::size_t stretch = first * sizeof(T) / m_stretchSize;
        const std::size_t lastStretch = (last * sizeof(T) - 1) / m_stretchSize;
        while (stretch <= lastStretch) {
            if (m_present[stretch]) {
                ++stretch;
                continue;
            }
            const std::size_t run = stretch;
            while (stretch <= lastStretch && !m_present[stretch])
                m_present[stretch++] = true;
            const std::size_t from = run * m_stretchSize;
            const std::size_t to = std::min(stretch * m_stretchSize, bytes);
            populateZeroedPages(reinterpret_cast<void*>(base + from), to - from);
        }
    }
    // The room given back: no entries.
    void release() noexcept {
        if (m_data) releaseZeroedPages(m_data, m_capacity * sizeof(T));
        m_data = nullptr;
        m_capacity = m_size = 0;
        m_present.clear();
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
    // The room in stretches of pages (none where it is not a mapping), and
    // by stretch whether it was asked to be present already.
    std::size_t m_stretchSize = 0;
    std::vector<bool> m_present;
};

} // namespace vorn::vm_detail
