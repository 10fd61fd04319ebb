/*
 * Caches the message as UTF-8 for what(), falling back to "exception" if conversion throws.
 */
#include "platform/rtl/exception.h"

namespace vorn {

const char* Exception::what() const noexcept {
    try {
        if (m_utf8.empty()) m_utf8 = m_message.toStdString();
        return m_utf8.c_str();
    } catch (...) {
        return "exception";
    }
}

} // namespace vorn
