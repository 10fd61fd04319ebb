#pragma once

// A compiled script's code stream as readable text, for the snapshots that
// pin what the compiler makes: the used units, implicit class records and
// symbol table, then one line per instruction as run-time errors show it.

#include <QByteArray>
#include <QString>

namespace vorn::test {

// The listing of `stream` (what SaveCodeToStream writes). Every stored byte
// shows: an instruction's line is its index, its row and column, its text
// (InstructionText) and whichever of its other operands are set.
QString CodeListing(const QByteArray& stream);

// The snapshot file `name` of the compiled-code tests, in the folder
// compiled/ beside them.
QString CompiledSnapshotPath(const QString& name);

} // namespace vorn::test
