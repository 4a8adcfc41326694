#include "terrain/GLHeightData.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>
#include <limits>
#include <string>
#include <thread>

#include "base/Exceptions.h"
#include "base/Rounding.h"

namespace {

bool IsStoredSampleType(THeightSampleType type) {
    return type == THeightSampleType::UInt8 || type == THeightSampleType::Int16 ||
           type == THeightSampleType::Float32;
}

bool IsSampleType(THeightSampleType type) {
    return IsStoredSampleType(type) || type == THeightSampleType::Unspecified;
}

int32_t ElementSize(THeightSampleType type) {
    switch (type) {
        case THeightSampleType::UInt8: return 1;
        case THeightSampleType::Int16: return 2;
        case THeightSampleType::Float32: return 4;
        default: return 0;
    }
}

// Sets block to size x size samples and rows to the start of each of its rows.
template <class T>
void MakeRows(std::vector<T>& block, std::vector<T*>& rows, int32_t size) {
    block.assign(static_cast<size_t>(size) * static_cast<size_t>(size), T{});
    rows.resize(static_cast<size_t>(size));
    for (int32_t r = 0; r < size; ++r) rows[r] = block.data() + static_cast<size_t>(r) * size;
}

template <class T>
void FreeRows(std::vector<T>& block, std::vector<T*>& rows) {
    std::vector<T>().swap(block);
    std::vector<T*>().swap(rows);
}

// Rounds half to even. Values beyond the 64-bit range (and NaN) give 0: such
// floats are multiples of 2^40, so every bit a conversion keeps is 0 anyway.
int64_t RoundWrapping(float value) {
    if (!(std::fabs(static_cast<double>(value)) < 9223372036854775808.0)) return 0;
    return RoundToInt64(value);
}

uint8_t Int16ToUInt8(int16_t s) { return static_cast<uint8_t>((s / 128 + 128) & 255); }
int16_t UInt8ToInt16(uint8_t b) { return static_cast<int16_t>((b - 128) * 128); }
float UInt8ToFloat32(uint8_t b) { return static_cast<float>((b - 128) * 128); }
uint8_t Float32ToUInt8(float f) { return static_cast<uint8_t>((RoundWrapping(f) / 128 + 128) & 255); }
int16_t Float32ToInt16(float f) { return static_cast<int16_t>(static_cast<uint16_t>(RoundWrapping(f) & 0xFFFF)); }

template <class From, class To, class Convert>
void ConvertSamples(const std::vector<From>& from, std::vector<To>& toBlock, std::vector<To*>& toRows,
                    int32_t size, Convert convert) {
    MakeRows(toBlock, toRows, size);
    std::transform(from.begin(), from.end(), toBlock.begin(), convert);
}

bool IsPrepared(THeightDataState state) {
    return state == THeightDataState::Ready || state == THeightDataState::Empty;
}

THeightDataPtr MakePlainTile(THeightDataSource* owner, int32_t left, int32_t top, int32_t size,
                             THeightSampleType sampleType) {
    return THeightDataPtr(new THeightData(owner, left, top, size, sampleType));
}

}  // namespace

// ---------------------------------------------------------------------------
// THeightData

THeightData::THeightData(THeightDataSource* owner, int32_t left, int32_t top, int32_t size,
                         THeightSampleType sampleType)
    : FOwner(owner), FSampleType(sampleType), FSize(size), FLeft(left), FTop(top) {}

THeightData::~THeightData() {
    if (FPreparationThread) {
        FPreparationThread->Terminate();
        FPreparationThread->WaitFor();
    }
    if (OnDestroy) OnDestroy(this);
    FreeSamples();
}

void THeightData::Free() {
    VELDT_ASSERT_MSG(FOwner == nullptr, "You should *not* free a THeightData, use \"Release\" instead");
    VELDT_ASSERT(IsSampleType(FSampleType));
    delete this;
}

void THeightDataDeleter::operator()(THeightData* tile) const {
    tile->FOwner = nullptr;
    delete tile;
}

void THeightData::FreeSamples() {
    FreeRows(FUInt8Block, FUInt8Rows);
    FreeRows(FInt16Block, FInt16Rows);
    FreeRows(FFloat32Block, FFloat32Rows);
    FDataBytes = 0;
}

void THeightData::Allocate(THeightSampleType sampleType) {
    VELDT_ASSERT(FDataBytes == 0);
    VELDT_ASSERT(IsStoredSampleType(sampleType));
    const int64_t bytes = static_cast<int64_t>(FSize) * FSize * ElementSize(sampleType);
    if (FSize < 1 || bytes > std::numeric_limits<int32_t>::max())
        throw Exception("Cannot allocate the samples of a height tile of size " + std::to_string(FSize));
    switch (sampleType) {
        case THeightSampleType::UInt8: MakeRows(FUInt8Block, FUInt8Rows, FSize); break;
        case THeightSampleType::Int16: MakeRows(FInt16Block, FInt16Rows, FSize); break;
        default: MakeRows(FFloat32Block, FFloat32Rows, FSize); break;
    }
    FDataBytes = static_cast<int32_t>(bytes);
    FSampleType = sampleType;
}

void THeightData::SetSampleType(THeightSampleType value) {
    if (value == FSampleType || value == THeightSampleType::Unspecified) return;
    VELDT_ASSERT(IsStoredSampleType(value));
    if (State() == THeightDataState::Empty) {
        FSampleType = value;
        return;
    }
    VELDT_ASSERT(IsStoredSampleType(FSampleType));
    // Nothing allocated yet (a requested type only): there is nothing to convert.
    if (FDataBytes == 0) {
        FSampleType = value;
        return;
    }
    using T = THeightSampleType;
    switch (FSampleType) {
        case T::UInt8:
            if (value == T::Int16) ConvertSamples(FUInt8Block, FInt16Block, FInt16Rows, FSize, UInt8ToInt16);
            else ConvertSamples(FUInt8Block, FFloat32Block, FFloat32Rows, FSize, UInt8ToFloat32);
            FreeRows(FUInt8Block, FUInt8Rows);
            break;
        case T::Int16:
            if (value == T::UInt8) ConvertSamples(FInt16Block, FUInt8Block, FUInt8Rows, FSize, Int16ToUInt8);
            else ConvertSamples(FInt16Block, FFloat32Block, FFloat32Rows, FSize,
                                [](int16_t s) { return static_cast<float>(s); });
            FreeRows(FInt16Block, FInt16Rows);
            break;
        default:
            if (value == T::UInt8) ConvertSamples(FFloat32Block, FUInt8Block, FUInt8Rows, FSize, Float32ToUInt8);
            else ConvertSamples(FFloat32Block, FInt16Block, FInt16Rows, FSize, Float32ToInt16);
            FreeRows(FFloat32Block, FFloat32Rows);
            break;
    }
    FDataBytes = FSize * FSize * ElementSize(value);
    FSampleType = value;
}

void THeightData::MarkDirty() {
    if (FDirty) return;
    FDirty = true;
    FUseCount = 0;
}

uint8_t THeightData::UInt8Height(int32_t x, int32_t y) const {
    VELDT_ASSERT(static_cast<uint32_t>(x) < static_cast<uint32_t>(FSize) &&
                 static_cast<uint32_t>(y) < static_cast<uint32_t>(FSize));
    VELDT_ASSERT(!FUInt8Rows.empty());
    return FUInt8Rows[y][x];
}

int16_t THeightData::Int16Height(int32_t x, int32_t y) const {
    VELDT_ASSERT(static_cast<uint32_t>(x) < static_cast<uint32_t>(FSize) &&
                 static_cast<uint32_t>(y) < static_cast<uint32_t>(FSize));
    VELDT_ASSERT(!FInt16Rows.empty());
    return FInt16Rows[y][x];
}

float THeightData::Float32Height(int32_t x, int32_t y) const {
    VELDT_ASSERT(static_cast<uint32_t>(x) < static_cast<uint32_t>(FSize) &&
                 static_cast<uint32_t>(y) < static_cast<uint32_t>(FSize));
    VELDT_ASSERT(!FFloat32Rows.empty());
    return FFloat32Rows[y][x];
}

float THeightData::Height(int32_t x, int32_t y) const {
    switch (FSampleType) {
        case THeightSampleType::UInt8: return UInt8ToFloat32(UInt8Height(x, y));
        case THeightSampleType::Int16: return Int16Height(x, y);
        case THeightSampleType::Float32: return Float32Height(x, y);
        default: VELDT_ASSERT(false);  // no samples to read
    }
    return 0;
}

float THeightData::HeightAt(float x, float y) const {
    if (State() == THeightDataState::Empty) return 0;
    // Keeps the truncations below defined; the sample accessors check the rest.
    VELDT_ASSERT(x > -1.0f && x < static_cast<float>(FSize) && y > -1.0f && y < static_cast<float>(FSize));
    const int32_t ix = TruncToInt(x);
    const int32_t iy = TruncToInt(y);
    const double fx = static_cast<float>(x - static_cast<float>(ix));
    const double fy = static_cast<float>(y - static_cast<float>(iy));
    double h1, h2, h3;
    if (fx > fy) {
        h1 = Height(ix + 1, iy);
        h2 = Height(ix, iy);
        h3 = Height(ix + 1, iy + 1);
        return static_cast<float>(h1 + (h2 - h1) * (1 - fx) + (h3 - h1) * fy);
    }
    h1 = Height(ix, iy + 1);
    h2 = Height(ix + 1, iy + 1);
    h3 = Height(ix, iy);
    return static_cast<float>(h1 + (h2 - h1) * fx + (h3 - h1) * (1 - fy));
}

TAffineVector THeightData::Normal(int32_t x, int32_t y, const TAffineVector& scale) const {
    const int32_t last = FSize - 1;
    double dx, dy;
    if (x > 0 && x < last) dx = static_cast<double>(Height(x + 1, y)) - Height(x - 1, y);
    else if (x > 0) dx = static_cast<double>(Height(x, y)) - Height(x - 1, y);
    else dx = static_cast<double>(Height(x + 1, y)) - Height(x, y);
    if (y > 0 && y < last) dy = static_cast<double>(Height(x, y + 1)) - Height(x, y - 1);
    else if (y > 0) dy = static_cast<double>(Height(x, y)) - Height(x, y - 1);
    else dy = static_cast<double>(Height(x, y + 1)) - Height(x, y);
    dx *= static_cast<double>(scale.x) * scale.z;
    dy *= static_cast<double>(scale.y) * scale.z;
    return VectorNormalize(AffineVectorMake(static_cast<float>(dx), static_cast<float>(dy), 1));
}

// ---------------------------------------------------------------------------
// THeightDataSourceThread

THeightDataSourceThread::~THeightDataSourceThread() {
    Terminate();
    WaitFor();
}

void THeightDataSourceThread::Execute() {
    using namespace std::chrono_literals;
    THeightDataSource& source = *FHeightDataSource;
    while (!Terminated()) {
        bool idle = true;
        if (source.ThreadBudget() > 0) {
            std::lock_guard lock(source.FTileListLock);
            const auto& tiles = source.FTileList;
            auto busy = std::count_if(tiles.begin(), tiles.end(),
                                      [](const THeightDataPtr& tile) { return tile->PreparationThread() != nullptr; });
            // A preparation may add tiles to the list while we walk it; the
            // list's positions stay valid.
            for (auto it = tiles.begin(); it != tiles.end() && busy < source.ThreadBudget(); ++it) {
                THeightData* tile = it->get();
                if (tile->State() != THeightDataState::Queued) continue;
                try {
                    source.StartPreparingData(tile);
                } catch (...) {
                    // Handed to the requester, which rethrows it; the tile is stale.
                    tile->FPreparationError = std::current_exception();
                    tile->MarkDirty();
                    tile->SetState(THeightDataState::Empty);
                }
                idle = false;
                ++busy;
            }
        }
        if (idle) FIdleCount.fetch_add(1);
        else FIdleCount.store(0);
        if (FIdleCount.load() < 10) std::this_thread::yield();
        else std::this_thread::sleep_for(10ms);
    }
}

// ---------------------------------------------------------------------------
// THeightDataSource

THeightDataSource::THeightDataSource() : FTileFactory(MakePlainTile) {
    FThread = std::make_unique<THeightDataSourceThread>(this);
    FThread->Start();
}

THeightDataSource::~THeightDataSource() {
    FDestroying = true;
    auto watchers = std::move(FFreeNotifies);
    FFreeNotifies.clear();
    for (auto& watcher : watchers)
        if (watcher.second) watcher.second(this);
    StopPreparationThread();
    Clear();
}

void THeightDataSource::FreeNotification(const void* watcher,
                                         std::function<void(THeightDataSource* sender)> onFree) {
    for (auto& entry : FFreeNotifies) {
        if (entry.first == watcher) {
            entry.second = std::move(onFree);
            return;
        }
    }
    FFreeNotifies.emplace_back(watcher, std::move(onFree));
}

void THeightDataSource::RemoveFreeNotification(const void* watcher) {
    std::erase_if(FFreeNotifies, [watcher](const auto& entry) { return entry.first == watcher; });
}

bool THeightDataSource::HasFreeNotification(const void* watcher) const {
    return std::any_of(FFreeNotifies.begin(), FFreeNotifies.end(),
                       [watcher](const auto& entry) { return entry.first == watcher; });
}

void THeightDataSource::StopPreparationThread() {
    if (!FThread) return;
    FThread->Terminate();
    FThread->WaitFor();
    FThread.reset();
}

void THeightDataSource::SetThreadBudget(int32_t value) {
    if (value < 0)
        throw Exception("Invalid ThreadBudget " + std::to_string(value) + ": must not be negative");
    FThreadBudget.store(value);
}

void THeightDataSource::SetTileFactory(THeightDataFactory value) {
    FTileFactory = value ? std::move(value) : THeightDataFactory(MakePlainTile);
}

int32_t THeightDataSource::TileHash(int32_t left, int32_t top) {
    const uint32_t l = static_cast<uint32_t>(left);
    const uint32_t t = static_cast<uint32_t>(top);
    return static_cast<int32_t>((l + (l >> 8) + 2 * t + (t >> 7)) & 255);
}

void THeightDataSource::StartPreparingData(THeightData* heightData) {
    heightData->SetState(THeightDataState::Ready);
}

THeightData* THeightDataSource::FindCachedLocked(int32_t left, int32_t top, int32_t size,
                                                 THeightSampleType sampleType) const {
    const auto found = FPositions.find(PositionKey(left, top));
    if (found == FPositions.end()) return nullptr;
    for (THeightData* tile = found->second; tile; tile = tile->FNextAtPosition) {
        if (!tile->FDirty && tile->FSize == size && tile->FSampleType == sampleType) return tile;
    }
    return nullptr;
}

THeightData* THeightDataSource::FindCached(int32_t left, int32_t top, int32_t size,
                                           THeightSampleType sampleType) const {
    std::lock_guard lock(FTileListLock);
    return FindCachedLocked(left, top, size, sampleType);
}

THeightData* THeightDataSource::Request(int32_t left, int32_t top, int32_t size, THeightSampleType sampleType) {
    THeightData* tile;
    {
        std::lock_guard lock(FTileListLock);
        tile = FindCachedLocked(left, top, size, sampleType);
        if (tile) {
            FTileList.splice(FTileList.begin(), FTileList, tile->FListPosition);
            // Seen prepared under the lock: no preparation of it is still running.
            if (IsPrepared(tile->State()) && !tile->FPreparationError) return tile;
        }
    }
    if (!tile) tile = CreateTile(left, top, size, sampleType);
    while (!IsPrepared(tile->State())) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The preparation thread holds the lock for a whole preparation, which may
    // still convert the samples after setting Ready: wait until it is done.
    { std::lock_guard lock(FTileListLock); }
    if (tile->FPreparationError) std::rethrow_exception(tile->FPreparationError);
    return tile;
}

THeightData* THeightDataSource::CreateTile(int32_t left, int32_t top, int32_t size,
                                           THeightSampleType sampleType) {
    THeightDataPtr owned = FTileFactory(this, left, top, size, sampleType);
    if (!owned) throw Exception("The tile factory of THeightDataSource made no tile");
    THeightData* tile = owned.get();
    {
        std::lock_guard lock(FTileListLock);
        FTileList.push_back(std::move(owned));
        tile->FListPosition = std::prev(FTileList.end());
        THeightData*& first = FPositions[PositionKey(left, top)];
        THeightData** last = &first;
        while (*last) last = &(*last)->FNextAtPosition;
        *last = tile;
    }
    if (ThreadBudget() == 0) {
        try {
            StartPreparingData(tile);
        } catch (...) {
            // A half-prepared tile must never be handed out: it goes at the next trim.
            std::lock_guard lock(FTileListLock);
            tile->MarkDirty();
            throw;
        }
    }
    return tile;
}

void THeightDataSource::MarkDirty(const TRect& area) {
    std::lock_guard lock(FTileListLock);
    for (auto it = FTileList.rbegin(); it != FTileList.rend(); ++it) {
        THeightData* tile = it->get();
        if (area.Right >= tile->Left() && area.Bottom >= tile->Top() &&
            static_cast<int64_t>(tile->Left()) + tile->Size() > area.Left &&
            static_cast<int64_t>(tile->Top()) + tile->Size() > area.Top)
            tile->MarkDirty();
    }
}

void THeightDataSource::MarkDirty(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    MarkDirty(TRect{left, top, right, bottom});
}

void THeightDataSource::MarkAllDirty() {
    MarkDirty(-2147483646, -2147483646, 2147483646, 2147483646);
}

void THeightDataSource::RemoveFromIndex(THeightData* tile) {
    const auto found = FPositions.find(PositionKey(tile->Left(), tile->Top()));
    if (found == FPositions.end()) return;
    for (THeightData** link = &found->second; *link; link = &(*link)->FNextAtPosition) {
        if (*link == tile) {
            *link = tile->FNextAtPosition;
            tile->FNextAtPosition = nullptr;
            break;
        }
    }
    if (!found->second) FPositions.erase(found);
}

void THeightDataSource::FreeTiles(std::vector<THeightDataPtr>& tiles) {
    for (auto& tile : tiles) tile.reset();
    tiles.clear();
}

void THeightDataSource::TrimCache() {
    std::lock_guard lock(FTileListLock);
    // Tiles leave the list and the index before they are destroyed, so that
    // their OnDestroy handlers always see a consistent cache.
    std::vector<THeightDataPtr> evicted;
    int64_t cachedBytes = 0;
    for (auto it = FTileList.end(); it != FTileList.begin();) {
        --it;
        if ((*it)->Dirty()) {
            RemoveFromIndex(it->get());
            evicted.push_back(std::move(*it));
            it = FTileList.erase(it);
        } else {
            cachedBytes += (*it)->DataBytes();
        }
    }
    FreeTiles(evicted);

    if (cachedBytes <= FMaxPoolSize) return;
    for (auto it = FTileList.begin(); it != FTileList.end();) {
        if ((*it)->State() == THeightDataState::Ready && (*it)->UseCount() == 0) {
            RemoveFromIndex(it->get());
            evicted.push_back(std::move(*it));
            it = FTileList.erase(it);
        } else {
            ++it;
        }
    }
    FreeTiles(evicted);
}

void THeightDataSource::Clear() {
    std::lock_guard lock(FTileListLock);
    if (!FDestroying && std::any_of(FTileList.begin(), FTileList.end(),
                                    [](const THeightDataPtr& tile) { return tile->UseCount() > 0; }))
        throw Exception("ERR: HeightData still in use");
    std::vector<THeightDataPtr> tiles;
    tiles.reserve(FTileList.size());
    for (auto& tile : FTileList) tiles.push_back(std::move(tile));
    FTileList.clear();
    FPositions.clear();
    FreeTiles(tiles);
}

float THeightDataSource::HeightAt(float x, float y, int32_t tileSize) {
    bool covered = false;
    int32_t left = 0, top = 0, size = 0;
    THeightSampleType sampleType = THeightSampleType::Unspecified;
    {
        std::lock_guard lock(FTileListLock);
        const double px = x, py = y;
        for (const auto& tile : FTileList) {
            if (px >= tile->Left() && py >= tile->Top() && px < static_cast<double>(tile->Left()) + tile->Size() - 1 &&
                py < static_cast<double>(tile->Top()) + tile->Size() - 1) {
                covered = !tile->Dirty();
                left = tile->Left();
                top = tile->Top();
                size = tile->Size();
                sampleType = tile->SampleType();
                break;
            }
        }
    }
    THeightData* tile;
    if (covered) {
        tile = Request(left, top, size, sampleType);
    } else {
        // The new tile starts one sample before the point on both axes.
        const auto inPlane = [](float v) { return v > -2147483647.0 && v < 2147483648.0; };
        if (!inPlane(x) || !inPlane(y))
            throw Exception("HeightAt: the point (" + std::to_string(x) + ", " + std::to_string(y) +
                            ") lies outside the tile plane");
        tile = Request(TruncToInt(x) - 1, TruncToInt(y) - 1, tileSize, THeightSampleType::Unspecified);
    }
    if (tile->State() == THeightDataState::Empty) return FEmptyTileHeight;
    // A point a hair before the tile's last sample (x = -1e-8 in the tile at
    // -32) would round onto it in single precision, where the tile has no
    // cell to interpolate in: it is read just inside the last cell instead.
    const auto inTile = [last = static_cast<float>(tile->Size() - 1)](double offset) {
        const float f = static_cast<float>(offset);
        return f < last ? f : std::nextafter(last, 0.0f);
    };
    return tile->HeightAt(inTile(static_cast<double>(x) - tile->Left()),
                          inTile(static_cast<double>(y) - tile->Top()));
}

std::vector<THeightData*> THeightDataSource::TileList() const {
    std::lock_guard lock(FTileListLock);
    std::vector<THeightData*> tiles;
    tiles.reserve(FTileList.size());
    for (const auto& tile : FTileList) tiles.push_back(tile.get());
    return tiles;
}

int32_t THeightDataSource::TileCount() const {
    std::lock_guard lock(FTileListLock);
    return static_cast<int32_t>(FTileList.size());
}
