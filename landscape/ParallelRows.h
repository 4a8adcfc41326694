#pragma once
// One small parallel-for over the rows of a map, for the build steps whose
// cells do not depend on one another: every row is computed exactly as one
// thread would compute it, so the results are the same bytes whatever the
// number of threads.
//
// The calling thread works too, and it alone runs the host's message pump:
// a pump asked for on another thread is counted and run on the calling thread
// between its rows, the rest once all rows are done, so the host sees as many
// pumps as with one thread and always on its own thread.
//
// ParallelWavefront serves the steps that work in place, row after row, where
// a cell reads its neighbours in the row before as already updated and those
// in the row after as not yet updated: rows run on several threads at once,
// each behind the one before it, so every cell sees exactly the values it
// sees on one thread.

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// What a row's work may ask of the calling thread.
class tRowContext {
public:
    // Runs the host's pump now on the calling thread, else as soon as it can.
    void Pump() {
        if (onCaller_) {
            if (pump_) (*pump_)();
        } else {
            ++unsent_;
        }
    }
    // True on the thread that called ParallelRows (progress and the like go there).
    bool OnCaller() const { return onCaller_; }

private:
    friend class tRowTeam;
    template <typename Body>
    friend void ParallelRows(int rows, int threads, const std::function<void()>& pump, Body&& body);
    template <typename Body>
    friend void ParallelWavefrontPieces(int rows, int columns, int threads, const std::function<void()>& pump,
                                        Body&& body);
    tRowContext(bool onCaller, const std::function<void()>* pump, std::atomic<long>* pending)
        : onCaller_(onCaller), pump_(onCaller && pump && *pump ? pump : nullptr), pending_(pending) {}
    // Hands the pumps counted on another thread to the calling thread; a pump
    // run there sees what this thread wrote before counting it.
    void Send() {
        if (unsent_ == 0) return;
        pending_->fetch_add(unsent_, std::memory_order_release);
        unsent_ = 0;
    }
    bool onCaller_;
    const std::function<void()>* pump_;
    std::atomic<long>* pending_;
    long unsent_ = 0;
};

// The threads a setting of 0 (all) or n stands for, at least 1.
inline int ResolveThreadCount(int threads) {
    if (threads > 0) return threads;
    return std::max(1u, std::thread::hardware_concurrency());
}

// The threads of one parallel loop: the calling thread and the workers it
// starts. The first exception on any of them stops them all and is rethrown
// once every thread is done; the pumps counted on the workers run on the
// calling thread.
class tRowTeam {
public:
    explicit tRowTeam(const std::function<void()>& pump) : pump_(pump) {}
    tRowContext Context(bool onCaller) { return tRowContext(onCaller, &pump_, &pending_); }
    // Runs the pumps the workers have handed over; on the calling thread only.
    void Drain() {
        for (long n = pending_.exchange(0, std::memory_order_acquire); n > 0; --n)
            if (pump_) pump_();
    }
    bool Stopped() const { return stop_.load(); }
    // Runs work(onCaller) on the calling thread and on count - 1 workers, then
    // the pumps still owed.
    template <typename Work>
    void Run(int count, Work&& work) {
        const auto guarded = [&](bool onCaller) {
            try {
                work(onCaller);
            } catch (...) {
                Fail();
            }
        };
        std::vector<std::thread> workers;
        workers.reserve(static_cast<size_t>(std::max(count - 1, 0)));
        try {
            for (int k = 1; k < count; ++k) workers.emplace_back(guarded, false);
        } catch (...) {
            Fail();
        }
        guarded(true);
        for (std::thread& worker : workers) worker.join();
        if (!failure_) {
            try {
                Drain();
            } catch (...) {
                Fail();
            }
        }
        if (failure_) std::rethrow_exception(failure_);
    }

private:
    void Fail() {
        std::lock_guard lock(failureLock_);
        if (!failure_) failure_ = std::current_exception();
        stop_ = true;
    }
    const std::function<void()>& pump_;
    std::atomic<long> pending_{0};
    std::atomic<bool> stop_{false};
    std::exception_ptr failure_;
    std::mutex failureLock_;
};

// Calls body(row, context) once for every row in 0 .. rows - 1, on up to
// threads threads (0: all the machine has). An exception from a row or from
// the pump stops the work; the first one is rethrown once every thread is done.
template <typename Body>
void ParallelRows(int rows, int threads, const std::function<void()>& pump, Body&& body) {
    const int count = std::min(ResolveThreadCount(threads), std::max(rows, 1));
    tRowTeam team(pump);
    if (count <= 1) {
        tRowContext context = team.Context(true);
        for (int row = 0; row < rows; ++row) body(row, context);
        return;
    }

    // Small blocks handed out in order keep the threads busy to the end.
    const int block = std::max(1, rows / (count * 16));
    std::atomic<int> next{0};
    team.Run(count, [&](bool onCaller) {
        tRowContext context = team.Context(onCaller);
        while (!team.Stopped()) {
            const int first = next.fetch_add(block);
            if (first >= rows) break;
            const int last = std::min(rows, first + block);
            for (int row = first; row < last && !team.Stopped(); ++row) {
                body(row, context);
                context.Send();
                if (onCaller) team.Drain();
            }
        }
    });
}

// A piece of a band of rows, as ParallelWavefrontPieces hands it over: row
// FirstRow + k (k in 0 .. Rows - 1) is due for its columns First(k) ..
// End(k) - 1, each row one column behind the row before.
struct tWavefrontPiece {
    static constexpr int kMaxRows = 16;
    int FirstRow;
    int Rows;
    int Start;    // row FirstRow's first column, before clamping into the rows
    int Width;    // columns a row is due for, before clamping
    int Columns;  // columns of every row
    int First(int k) const { return std::clamp(Start - k, 0, Columns); }
    int End(int k) const { return std::clamp(Start + Width - k, 0, Columns); }
};

// Calls body(piece, context) for pieces covering every column of every row
// in 0 .. rows - 1, on up to threads threads (0: all). The body must run the
// due columns of its piece such that column c of a row runs only once the
// row before has finished column c + 1 (its last column if c + 1 is past
// it), and every row's columns in order; it may interleave rows. Errors and
// the pump are handled as by ParallelRows.
template <typename Body>
void ParallelWavefrontPieces(int rows, int columns, int threads, const std::function<void()>& pump, Body&& body) {
    if (rows <= 0 || columns <= 0) return;
    // A thread takes a band of rows and works through it in column segments,
    // each row of the band one column behind the row before; the first row of
    // a band waits for the last row of the band before.
    // Short segments let the rows of a band share the cache lines they read
    // and overlap their work, also on one thread.
    constexpr int kBandRows = tWavefrontPiece::kMaxRows;
    constexpr int kSegment = 32;
    const int bands = (rows + kBandRows - 1) / kBandRows;
    const int count = std::min(ResolveThreadCount(threads), bands);
    tRowTeam team(pump);

    // Columns finished in the last row of each band.
    std::vector<std::atomic<int>> finished(static_cast<size_t>(bands));
    std::atomic<int> next{0};
    team.Run(count, [&](bool onCaller) {
        tRowContext context = team.Context(onCaller);
        while (!team.Stopped()) {
            const int band = next.fetch_add(1);
            if (band >= bands) break;
            const int firstRow = band * kBandRows;
            const int bandRows = std::min(kBandRows, rows - firstRow);
            for (int segment = 0; (segment * kSegment) - (bandRows - 1) < columns && !team.Stopped(); ++segment) {
                const tWavefrontPiece piece{firstRow, bandRows, segment * kSegment, kSegment, columns};
                if (band > 0 && piece.First(0) < piece.End(0)) {
                    const std::atomic<int>& before = finished[static_cast<size_t>(band - 1)];
                    const int needed = std::min(columns, piece.End(0) + 1);
                    for (int spins = 0; before.load(std::memory_order_acquire) < needed; ++spins) {
                        if (team.Stopped()) return;
                        if (onCaller) team.Drain();
                        if (spins > 64) std::this_thread::yield();
                    }
                }
                body(piece, context);
                const int last = bandRows - 1;
                if (piece.First(last) < piece.End(last))
                    finished[static_cast<size_t>(band)].store(piece.End(last), std::memory_order_release);
                context.Send();
                if (onCaller) team.Drain();
            }
        }
    });
}

// Calls body(row, first, end, context) for the columns first .. end - 1 of
// every row in 0 .. rows - 1, on up to threads threads (0: all), such that
// column c of a row runs only once the row before has finished column c + 1
// (its last column if c + 1 is past it), and that every row's columns run in
// order. Errors and the pump are handled as by ParallelRows.
template <typename Body>
void ParallelWavefront(int rows, int columns, int threads, const std::function<void()>& pump, Body&& body) {
    ParallelWavefrontPieces(rows, columns, threads, pump, [&](const tWavefrontPiece& piece, tRowContext& context) {
        for (int k = 0; k < piece.Rows; ++k) {
            const int first = piece.First(k);
            const int end = piece.End(k);
            if (first < end) body(piece.FirstRow + k, first, end, context);
        }
    });
}
