#pragma once

// A background thread that runs one method of another object, reports its end
// on the main thread and then disposes of itself. The worker can run code on
// the main thread and wait for it (Synchronize); a stop request releases such a
// wait, so the main thread can stop a worker and wait for it without the two
// blocking each other.

#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace vorn::sync {

class TWorkerThread;

// The body of a worker thread; receives the thread that runs it.
using TWorkerMethod = std::function<void(TWorkerThread& threadReference)>;
// The termination notification; runs on the main thread, sender the thread.
using TWorkerTerminateEvent = std::function<void(TWorkerThread& sender)>;

class TWorkerThread : public QThread {
public:
    // Starts at once. Needs a QCoreApplication: its thread is the main thread.
    TWorkerThread(TWorkerMethod workerMethod, TWorkerTerminateEvent onTerminate);
    ~TWorkerThread() override;

    // Whether a stop was requested.
    bool Terminated() const { return m_terminated.load(); }
    // The stop flag itself, for code that polls it (a transfer in progress).
    const std::atomic<bool>& TerminatedFlag() const { return m_terminated; }
    // Requests a stop: tells the worker's owner (SetOnStopRequest) and
    // abandons a main-thread call that has not started yet. A call already
    // running on the main thread finishes.
    void Terminate();
    // What a stop request tells the worker's owner, so that a body busy with
    // a request or a pause of its own ends it. Main thread only.
    void SetOnStopRequest(std::function<void()> onStopRequest) { m_onStopRequest = std::move(onStopRequest); }

    // Runs `call` on the main thread and waits until it has returned; on the
    // main thread itself it runs directly. An exception of `call` is raised
    // here. False when the call was abandoned by a stop request (it did not run).
    bool Synchronize(const std::function<void()>& call);

    // Replaces the termination notification (none: nothing is raised). Main thread only.
    void SetOnTerminate(TWorkerTerminateEvent onTerminate) { m_onTerminate = std::move(onTerminate); }

protected:
    void run() override;

private:
    struct PendingCall;
    // Raises the termination notification once, then disposes of the thread.
    void finish(bool deleteNow);

    TWorkerMethod workerMethod;
    TWorkerTerminateEvent m_onTerminate;
    std::function<void()> m_onStopRequest;
    std::atomic<bool> m_terminated{false};
    std::mutex m_mutex;
    std::shared_ptr<PendingCall> m_pending;
    bool m_finished = false;
    friend class TWorkerThreads;
};

class TWorkerThreads {
public:
    // A new, already started worker thread; valid until its termination
    // notification has returned.
    static TWorkerThread* ScheduleThread(TWorkerMethod workerMethod, TWorkerTerminateEvent onTerminate);
    // Stops one worker and waits for its body to end, then raises its
    // termination notification and disposes of it. Main thread only.
    static void StopAndWait(TWorkerThread* thread);
    // The same for every worker still alive (program shutdown).
    static void StopAll();
    // How many workers are alive.
    static int Count();
};

} // namespace vorn::sync
