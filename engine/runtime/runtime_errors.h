#pragma once

#include "engine/model/engine_errors.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/sys_errors.h"

#include <QString>

namespace vorn {

class VirtualMachineScript;

// A script run-time error as the scripter reports it to the host: the message
// "RUNTIME ERROR\r\n<message>\r\nPosition: <row>, <col>" and its parts.
class EraDizedierRuntime : public Exception {
public:
    EraDizedierRuntime(VirtualMachineScript* script, int row, int col, const QString& message);
    QString className() const override { return QStringLiteral("EraDizedierRuntime"); }

    VirtualMachineScript* Script() const { return m_script; }
    int Row() const { return m_row; }
    int Col() const { return m_col; }
    const QString& OriginalMessage() const { return m_originalMessage; }

private:
    VirtualMachineScript* m_script;
    int m_row;
    int m_col;
    QString m_originalMessage;
};

// A run-time error the machine raised inside a debug script (a watch or an
// in-process script) without reporting it through the script's error path.
// Its class name stays that of the run-time error scripts see.
class EUnreportedRuntime : public EraDizedierRuntime {
public:
    using EraDizedierRuntime::EraDizedierRuntime;
};

// The machine's own limits: a run that needs more value slots, temporary slots
// or nested loops than the machine has ends with one of these, never with a
// write outside the stack or a native stack overflow.
VORN_DECLARE_EXCEPTION(EStackOverflow, Exception);

// Raised for a malformed instruction list (an operand outside the stack or the
// list); the compiler never produces one.
VORN_DECLARE_EXCEPTION(EInvalidInstruction, Exception);

} // namespace vorn
