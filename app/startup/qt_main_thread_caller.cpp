/*
 * Runs a function on the thread that owns the receiver object: it runs inline when already on that
 * thread, and otherwise it is posted from a worker as a blocking queued call while the worker
 * holds call_mutex_. shutdown runs on the main thread and takes that mutex between calls to set
 * the flag that refuses later calls. While it waits, it handles events so that a call already in
 * flight can finish.
 */
#include "app/startup/qt_main_thread_caller.h"

#include <pthread.h>

#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <thread>

namespace zentrio {

QtMainThreadCaller::QtMainThreadCaller() : receiver_(new QObject) {}

QtMainThreadCaller::~QtMainThreadCaller() {
    shutdown();
    delete receiver_;
}

bool QtMainThreadCaller::call(const std::function<void()>& fn) {
    if (QThread::currentThread() == receiver_->thread()) {
        fn();
        return true;
    }
    std::lock_guard lock(call_mutex_);
    if (shut_down_.load()) return false;
    // The worker's name is stored before posting so the timing tool can label the call while it
    // runs; it fits the 16-byte buffer.
    pthread_getname_np(pthread_self(), calling_thread_, sizeof calling_thread_);
    bool ran = false;
    const bool posted = QMetaObject::invokeMethod(
        receiver_,
        [&] {
            fn();
            ran = true;
        },
        Qt::BlockingQueuedConnection);
    // The result is true only if posting succeeded and fn ran to its end.
    return posted && ran;
}

void QtMainThreadCaller::shutdown() {
    if (shut_down_.load()) return;
    for (;;) {
        if (call_mutex_.try_lock()) {
            shut_down_.store(true);
            call_mutex_.unlock();
            return;
        }
        // A worker is inside a call: let it run.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(receiver_);
    }
}

void pump_messages_until(const std::function<bool()>& done) {
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents();
        if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace zentrio
