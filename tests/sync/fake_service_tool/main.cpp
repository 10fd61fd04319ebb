// vorn-fake-service: the tests' fake data-exchange service on its own, for
// trying the IDE by hand. It serves the sample account (user "ann", password
// "secret", two audit files) on 127.0.0.1, prints the address to enter in
// the Options dialog, and prints each request as it arrives until stopped.

#include "tests/sync/sample_account.h"

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t g_stop = 0;

void stop(int) {
    g_stop = 1;
}

} // namespace

int main() {
    using namespace vorn::synctest;
    std::signal(SIGINT, stop);
    std::signal(SIGTERM, stop);
    FakeService service;
    ServeSampleAccount(service);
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
