#pragma once
// Small tile sources and tiles for the height-data tests.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "terrain/GLHeightData.h"

// A stand-alone tile (no source) of the given type, filled row by row from
// height(x, y) with x, y tile-relative; values are stored as given (no conversion).
inline THeightDataPtr MakeTile(int32_t size, THeightSampleType type,
                               const std::function<double(int32_t x, int32_t y)>& height) {
    THeightDataPtr tile(new THeightData(nullptr, 0, 0, size, type));
    tile->Allocate(type);
    for (int32_t y = 0; y < size; ++y) {
        for (int32_t x = 0; x < size; ++x) {
            const double h = height(x, y);
            switch (type) {
                case THeightSampleType::UInt8: tile->UInt8Rows()[y][x] = static_cast<uint8_t>(h); break;
                case THeightSampleType::Int16: tile->Int16Rows()[y][x] = static_cast<int16_t>(h); break;
                default: tile->Float32Rows()[y][x] = static_cast<float>(h); break;
            }
        }
    }
    tile->SetState(THeightDataState::Ready);
    return tile;
}

// The stored sample at tile column x, row y, whatever its type.
inline double StoredSample(const THeightData& tile, int32_t x, int32_t y) {
    switch (tile.SampleType()) {
        case THeightSampleType::UInt8: return tile.UInt8Height(x, y);
        case THeightSampleType::Int16: return tile.Int16Height(x, y);
        default: return tile.Float32Height(x, y);
    }
}

// A source whose samples come from a function of the plane position, written
// as Float32 (or another type) and converted to the requested type, as a real
// source does. Counts the preparations of every tile and notes their threads.
class TFunctionHDS : public THeightDataSource {
public:
    using THeightFunction = std::function<float(int32_t x, int32_t y)>;

    explicit TFunctionHDS(THeightFunction height, THeightSampleType written = THeightSampleType::Float32)
        : height_(std::move(height)), written_(written) {}
    ~TFunctionHDS() override { StopPreparationThread(); }

    // Runs first; a hook that returns true has handled the tile itself.
    std::function<bool(THeightData* tile)> BeforePreparing;

    void StartPreparingData(THeightData* tile) override {
        {
            std::lock_guard lock(countLock_);
            ++preparations_[tile];
            threads_.insert(std::this_thread::get_id());
        }
        if (BeforePreparing && BeforePreparing(tile)) return;
        tile->SetState(THeightDataState::Preparing);
        const THeightSampleType requested = tile->SampleType();
        tile->Allocate(written_);
        for (int32_t y = 0; y < tile->Size(); ++y) {
            for (int32_t x = 0; x < tile->Size(); ++x) {
                const float h = height_(tile->Left() + x, tile->Top() + y);
                switch (written_) {
                    case THeightSampleType::UInt8: tile->UInt8Rows()[y][x] = static_cast<uint8_t>(h); break;
                    case THeightSampleType::Int16: tile->Int16Rows()[y][x] = static_cast<int16_t>(h); break;
                    default: tile->Float32Rows()[y][x] = h; break;
                }
            }
        }
        THeightDataSource::StartPreparingData(tile);
        if (requested != written_ && requested != THeightSampleType::Unspecified) tile->SetSampleType(requested);
    }

    int PreparationsOf(const THeightData* tile) const {
        std::lock_guard lock(countLock_);
        auto it = preparations_.find(tile);
        return it == preparations_.end() ? 0 : it->second;
    }
    std::set<std::thread::id> PreparingThreads() const {
        std::lock_guard lock(countLock_);
        return threads_;
    }

private:
    THeightFunction height_;
    THeightSampleType written_;
    mutable std::mutex countLock_;
    std::map<const THeightData*, int> preparations_;
    std::set<std::thread::id> threads_;
};
