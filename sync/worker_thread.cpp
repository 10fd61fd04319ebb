/*
 * Runs worker bodies on QThreads, keeps a main-thread list of live workers, and lets a worker
 * block on a call sent to the main thread. ScheduleThread registers and starts a worker. Its
 * queued finished handler, or StopAndWait, leads to finish, which raises the termination
 * notification once and deletes the object. Synchronize and Terminate share m_pending and
 * m_terminated under m_mutex. A PendingCall, held by both the waiting worker and the queued
 * lambda, carries the call's state between threads, so a stop can release a wait that the main
 * thread would otherwise never serve.
 */
#include "sync/worker_thread.h"

#include "domain/app_log.h"
#include "platform/rtl/exception.h"

#include <QCoreApplication>
#include <QList>
#include <condition_variable>
#include <stdexcept>

namespace vorn::sync {

namespace {

// The live workers; touched on the main thread only.
QList<TWorkerThread*>& liveThreads() {
    static QList<TWorkerThread*> threads;
    return threads;
}

// Rethrows the captured exception only to sort it by type: the project's Exception gives its class
// name and message, a standard exception its what() text.
QString describe(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        return e.className() + QStringLiteral(": ") + e.message();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("unknown exception");
    }
}

bool onMainThread() {
    // False when there is no application object; Synchronize then runs the call directly on the
    // calling thread.
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

// Both the waiting worker and the queued main-thread lambda hold it through shared_ptr, so it
// outlives whichever side finishes first. State goes from Waiting to Running to Done, or from
// Waiting to Abandoned through Terminate.
struct TWorkerThread::PendingCall {
    enum class State { Waiting, Running, Done, Abandoned };
    std::mutex mutex;
    std::condition_variable changed;
    State state = State::Waiting;
    const std::function<void()>* call = nullptr;
    std::exception_ptr error;
};

TWorkerThread::TWorkerThread(TWorkerMethod method, TWorkerTerminateEvent onTerminate)
    : workerMethod(std::move(method)), m_onTerminate(std::move(onTerminate)) {
    // Queued to this object, which lives on the main thread: the notification
    // runs there after the body has returned, and is dropped if the object is
    // disposed of earlier (StopAndWait raises it itself).
    connect(
        this, &QThread::finished, this, [this] { finish(false); }, Qt::QueuedConnection);
}

TWorkerThread::~TWorkerThread() {
    // Normally finish has already removed the entry, and removeOne then changes nothing.
    liveThreads().removeOne(this);
}

void TWorkerThread::run() {
    if (!workerMethod) return;
    try {
        // Exceptions are caught and logged so that none escapes run; the body returns normally and
        // finished is still emitted.
        workerMethod(*this);
    } catch (...) {
        Log(TLogType::ltExcept,
            QStringLiteral("Exception in worker thread: ") + describe(std::current_exception()));
    }
}

void TWorkerThread::Terminate() {
    if (m_onStopRequest) m_onStopRequest();
    std::shared_ptr<PendingCall> pending;
    {
        std::lock_guard lock(m_mutex);
        // Synchronize checks the flag and registers m_pending under this same lock, so either it
        // sees the flag and returns false, or this code sees its pending call and abandons it.
        m_terminated = true;
        pending = m_pending;
    }
    if (!pending) return;
    {
        std::lock_guard lock(pending->mutex);
        // Only a call that has not started is abandoned; a Running call is left to reach Done.
        if (pending->state == PendingCall::State::Waiting) pending->state = PendingCall::State::Abandoned;
    }
    pending->changed.notify_all();
}

bool TWorkerThread::Synchronize(const std::function<void()>& call) {
    if (onMainThread() || !QCoreApplication::instance()) {
        call();
        return true;
    }
    auto pending = std::make_shared<PendingCall>();
    pending->call = &call;
    {
        std::lock_guard lock(m_mutex);
        // Refused once a stop was requested: the call does not run and false is returned.
        if (m_terminated) return false;
        m_pending = pending;
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [pending] {
            {
                std::lock_guard lock(pending->mutex);
                // Skips an abandoned call without touching pending->call, which points at the
                // worker's argument; the worker may already have returned.
                if (pending->state != PendingCall::State::Waiting) return;
                pending->state = PendingCall::State::Running;
            }
            try {
                (*pending->call)();
            } catch (...) {
                pending->error = std::current_exception();
            }
            {
                std::lock_guard lock(pending->mutex);
                pending->state = PendingCall::State::Done;
            }
            pending->changed.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock wait(pending->mutex);
    pending->changed.wait(wait, [&] {
        return pending->state == PendingCall::State::Done || pending->state == PendingCall::State::Abandoned;
    });
    // Done also when the call threw; that exception is rethrown below, after m_pending has been
    // cleared.
    const bool ran = pending->state == PendingCall::State::Done;
    wait.unlock();
    {
        std::lock_guard lock(m_mutex);
        m_pending.reset();
    }
    if (pending->error) std::rethrow_exception(pending->error);
    return ran;
}

void TWorkerThread::finish(bool deleteNow) {
    // Makes the notification fire once, whichever of the queued finished handler and StopAndWait
    // comes first.
    if (m_finished) return;
    m_finished = true;
    liveThreads().removeOne(this);
    if (m_onTerminate) {
        try {
            m_onTerminate(*this);
        } catch (...) {
            Log(TLogType::ltExcept,
                QStringLiteral("Exception in worker thread end: ") + describe(std::current_exception()));
        }
    }
    // Inside its own queued notification the object is released by the event
    // loop, not under its own feet.
    if (deleteNow)
        delete this;
    else
        deleteLater();
}

TWorkerThread* TWorkerThreads::ScheduleThread(TWorkerMethod workerMethod, TWorkerTerminateEvent onTerminate) {
    if (!QCoreApplication::instance())
        throw std::logic_error("A worker thread needs a running application object");
    auto* thread = new TWorkerThread(std::move(workerMethod), std::move(onTerminate));
    liveThreads().append(thread);
    thread->start();
    return thread;
}

void TWorkerThreads::StopAndWait(TWorkerThread* thread) {
    // Ignores null and workers that are already finished, because finish has removed them from the
    // list.
    if (!thread || !liveThreads().contains(thread)) return;
    thread->Terminate();
    // Waiting before finish means the notification and the deletion come only after run has
    // returned.
    thread->wait();
    thread->finish(true);
}

void TWorkerThreads::StopAll() {
    // Each StopAndWait removes the first entry through finish, so the loop ends once every worker
    // has been stopped.
    while (!liveThreads().isEmpty())
        StopAndWait(liveThreads().constFirst());
}

int TWorkerThreads::Count() {
    return static_cast<int>(liveThreads().size());
}

} // namespace vorn::sync
