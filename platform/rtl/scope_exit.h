#pragma once

#include <utility>

namespace vorn {

// Runs a callable when the enclosing scope ends, by return or by exception:
// the one way to undo a temporary change to state.
//
//     ++m_depth;
//     ScopeExit leave([&] { --m_depth; });
template <class F> class [[nodiscard]] ScopeExit {
public:
    explicit ScopeExit(F onExit) : m_onExit(std::move(onExit)) {}
    ~ScopeExit() {
        if (m_active) m_onExit();
    }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

    // Keeps the change: the callable does not run.
    void release() noexcept { m_active = false; }

private:
    F m_onExit;
    bool m_active = true;
};

template <class F> ScopeExit(F) -> ScopeExit<F>;

} // namespace vorn
