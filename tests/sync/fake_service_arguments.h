#pragma once

// The command line of vorn-fake-service: "--fail RESOURCE=FAULT[:TIMES]" and
// "--reply "METHOD RESOURCE"=FILE". A resource never holds "=", so the first
// one ends it and a file name may hold any.

#include "tests/sync/fake_service.h"

namespace vorn::synctest {

struct FaultArgument {
    QByteArray resource;
    Fault fault = Fault::Status500;
    int times = -1; // every request
};

// False when the value is no resource, no known fault or no positive count:
// a typing error must not leave the resource answering normally.
inline bool ParseFaultArgument(const QByteArray& value, FaultArgument& out) {
    static const std::pair<const char*, Fault> names[] = {
        {"401", Fault::Status401},   {"404", Fault::Status404},
        {"409", Fault::Status409},   {"500", Fault::Status500},
        {"cut", Fault::Cut},         {"slow", Fault::Slow},
        {"notjson", Fault::NotJson}, {"damagedzip", Fault::DamagedZip}};
    const qsizetype eq = value.indexOf('=');
    if (eq <= 0) return false;
    const QList<QByteArray> parts = value.mid(eq + 1).split(':');
    if (parts.size() > 2) return false;
    out.resource = value.left(eq);
    out.times = -1;
    if (parts.size() == 2) {
        bool ok = false;
        out.times = parts[1].toInt(&ok);
        if (!ok || out.times <= 0) return false;
    }
    for (const auto& [text, fault] : names)
        if (parts[0] == text) {
            out.fault = fault;
            return true;
        }
    return false;
}

struct ReplyArgument {
    QByteArray method;
    QByteArray resource;
    QByteArray fileName;
};

inline bool ParseReplyArgument(const QByteArray& value, ReplyArgument& out) {
    const qsizetype eq = value.indexOf('=');
    if (eq <= 0 || eq + 1 == value.size()) return false;
    const QByteArray request = value.left(eq);
    const qsizetype space = request.indexOf(' ');
    if (space <= 0 || space + 1 == request.size()) return false;
    out.method = request.left(space);
    out.resource = request.mid(space + 1);
    out.fileName = value.mid(eq + 1);
    return true;
}

} // namespace vorn::synctest
