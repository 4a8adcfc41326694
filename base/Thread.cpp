#include "base/Thread.h"

#include "base/Exceptions.h"

TThread::~TThread() {
    Terminate();
    // Freed by its own Execute: the thread is ending anyway and cannot join itself.
    if (FThread.joinable() && FThread.get_id() == std::this_thread::get_id()) FThread.detach();
    WaitFor();
}

void TThread::Start() {
    if (FThread.joinable()) throw Exception("Thread already started");
    FThread = std::thread([this] { Execute(); });
}

void TThread::WaitFor() {
    if (!FThread.joinable() || FThread.get_id() == std::this_thread::get_id()) return;
    FThread.join();
}
