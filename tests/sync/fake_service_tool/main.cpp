// vorn-fake-service: the tests' fake data-exchange service on its own, for
// trying the IDE by hand. It serves the sample account (user "ann", password
// "secret", two audit files) on 127.0.0.1, prints the address to enter in
// the Options dialog, and prints each request as it arrives until stopped.
//
// To reach the error paths by hand, a resource can be made to fail or answer
// otherwise:
//   --fail RESOURCE=FAULT[:TIMES]   FAULT: 401 404 409 500 cut slow notjson damagedzip
//   --reply "METHOD RESOURCE"=FILE  the body of FILE as a 200 JSON reply

#include "tests/sync/fake_service_arguments.h"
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

// Applies the command line's faults and replies; false on a malformed argument.
bool applyArguments(int argc, char** argv, FakeService& service) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const QByteArray option = argv[i];
        const QByteArray value = argv[i + 1];
        if (option == "--fail") {
            FaultArgument fault;
            if (!ParseFaultArgument(value, fault)) return false;
            service.fail(fault.resource, fault.fault, fault.times);
        } else if (option == "--reply") {
            ReplyArgument reply;
            if (!ParseReplyArgument(value, reply)) return false;
            QFile file(QString::fromLocal8Bit(reply.fileName));
            if (!file.open(QIODevice::ReadOnly)) return false;
            // Replaces also the per-file answers of the sample account.
            service.setReplyWhen(reply.method, reply.resource, QByteArray(), Reply::json(file.readAll()));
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
