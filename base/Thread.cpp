#include "base/Thread.h"

#include "base/Exceptions.h"

TThread::~TThread() {
    Terminate();
    // Freed by its own Execute: the thread is ending anyway and cannot join itself.
    if (thread_.joinable() && thread_.get_id() == std::this_thread::get_id()) thread_.detach();
    WaitFor();
}

void TThread::Start() {
    if (thread_.joinable()) throw Exception("Thread already started");
    thread_ = std::thread([this] { Execute(); });
}

void TThread::WaitFor() {
    if (!thread_.joinable() || thread_.get_id() == std::this_thread::get_id()) return;
    thread_.join();
}
