// vorn-fake-service: the tests' fake data-exchange service on its own, for
// trying the IDE by hand. It serves the sample account (user "ann", password
// "secret", two audit files) on 127.0.0.1, prints the address to enter in
// the Options dialog, and prints each request as it arrives until stopped.
//
// To reach the error paths by hand, a resource can be made to fail or answer
// otherwise:
//   --fail RESOURCE=FAULT[:TIMES]   FAULT: 401 404 409 500 cut slow notjson damagedzip
//   --reply "METHOD RESOURCE"=FILE  the body of FILE as a 200 JSON reply

#include "tests/sync/sample_account.h"

#include <QFile>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

using namespace vorn::synctest;

volatile std::sig_atomic_t g_stop = 0;

void stop(int) {
    g_stop = 1;
}

bool faultNamed(const QByteArray& name, Fault& fault) {
    static const std::pair<const char*, Fault> names[] = {
        {"401", Fault::Status401},   {"404", Fault::Status404},
        {"409", Fault::Status409},   {"500", Fault::Status500},
        {"cut", Fault::Cut},         {"slow", Fault::Slow},
        {"notjson", Fault::NotJson}, {"damagedzip", Fault::DamagedZip}};
    for (const auto& [text, value] : names)
        if (name == text) {
            fault = value;
            return true;
        }
    return false;
}

// Applies the command line's faults and replies; false on a malformed argument.
bool applyArguments(int argc, char** argv, FakeService& service) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const QByteArray option = argv[i];
        const QByteArray value = argv[i + 1];
        const qsizetype eq = value.lastIndexOf('=');
        if (eq <= 0) return false;
        const QByteArray left = value.left(eq);
        const QByteArray right = value.mid(eq + 1);
        if (option == "--fail") {
            const QList<QByteArray> parts = right.split(':');
            Fault fault;
            if (!faultNamed(parts.value(0), fault)) return false;
            service.fail(left, fault, parts.size() > 1 ? parts[1].toInt() : -1);
        } else if (option == "--reply") {
            const qsizetype space = left.indexOf(' ');
            QFile file(QString::fromLocal8Bit(right));
            if (space <= 0 || !file.open(QIODevice::ReadOnly)) return false;
            // Replaces also the per-file answers of the sample account.
            service.setReplyWhen(left.left(space), left.mid(space + 1), QByteArray(),
                                 Reply::json(file.readAll()));
        } else {
            return false;
        }
    }
    return argc % 2 == 1;
}

} // namespace

int main(int argc, char** argv) {
    std::signal(SIGINT, stop);
    std::signal(SIGTERM, stop);
    FakeService service;
    ServeSampleAccount(service);
    if (!applyArguments(argc, argv, service)) {
        std::fprintf(stderr, "usage: vorn-fake-service [--fail RESOURCE=FAULT[:TIMES]] "
                             "[--reply \"METHOD RESOURCE\"=FILE] ...\n");
        return 2;
    }
    std::printf("%s\n", service.url().toUtf8().constData());
    std::fflush(stdout);
    qsizetype printed = 0;
    while (!g_stop) {
        ::usleep(200 * 1000);
        const QStringList journal = service.journal();
        for (; printed < journal.size(); ++printed)
            std::printf("%s\n", journal[printed].toUtf8().constData());
        std::fflush(stdout);
    }
    return 0;
}
