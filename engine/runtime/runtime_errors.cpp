/*
 * Builds the run-time error reported to the host, keeping its script, row, column and unformatted
 * message alongside the composed text.
 */
#include "engine/runtime/runtime_errors.h"

namespace vorn {

// For message "x" at row 3, column 7, the text is "RUNTIME ERROR\r\nx\r\nPosition: 3, 7".
EraDizedierRuntime::EraDizedierRuntime(VirtualMachineScript* script, int row, int col, const QString& message)
    : Exception(QStringLiteral("RUNTIME ERROR\r\n%1\r\nPosition: %2, %3")
                    .arg(message, QString::number(row), QString::number(col))),
      m_script(script), m_row(row), m_col(col), m_originalMessage(message) {}

} // namespace vorn
