#pragma once

#include <csignal>
#include <sys/resource.h>

namespace vorn::testing {

// While alive, no file of this process may grow beyond `bytes`: a write past
// the limit fails with EFBIG, as a write on a full disk fails. SIGXFSZ, which
// would end the process, is ignored meanwhile. Only the soft limit is lowered,
// so the old limit and signal handler are restored at the end of the scope.
// Keep the scope tight: the test's own output files are limited too.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        m_signalSaved = sigaction(SIGXFSZ, &ignore, &m_oldSignal) == 0;
        if (getrlimit(RLIMIT_FSIZE, &m_oldLimit) != 0) return;
        rlimit lowered = m_oldLimit;
        lowered.rlim_cur = bytes;
        m_active = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~ScopedFileSizeLimit() {
        if (m_active) setrlimit(RLIMIT_FSIZE, &m_oldLimit);
        if (m_signalSaved) sigaction(SIGXFSZ, &m_oldSignal, nullptr);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

    // False when the limit could not be set (the test should skip).
    bool active() const { return m_active; }

private:
    rlimit m_oldLimit{};
    struct sigaction m_oldSignal {};
    bool m_signalSaved = false;
    bool m_active = false;
};

} // namespace vorn::testing
