/*
 * Height tiles store, convert and interpolate square blocks of samples, and a source creates them,
 * gets them prepared and caches them. A request looks for a tile of the same position, size and
 * sample type, creates one if none fits, and returns once it is Ready or Empty. With a thread
 * budget of 0 the requester prepares the tile itself; above 0 a background thread does, while the
 * requester polls the tile's state. One recursive lock guards the tile list and the position
 * index, and the thread holds it while preparing. Marking a tile dirty only hides it from
 * look-ups; TrimCache frees it later.
 */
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

// Names the accepted types one by one, so that Unspecified and any number cast into the enum from
// outside its range are both refused.
bool IsStoredSampleType(THeightSampleType type) {
    return type == THeightSampleType::UInt8 || type == THeightSampleType::Int16 || type == THeightSampleType::Float32;
}

bool IsSampleType(THeightSampleType type) { return IsStoredSampleType(type) || type == THeightSampleType::Unspecified; }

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
    // Every sample starts at zero. The row table holds raw pointers into the block, so the block
    // must not be resized afterwards without rebuilding the rows.
    block.assign(static_cast<size_t>(size) * static_cast<size_t>(size), T{});
    rows.resize(static_cast<size_t>(size));
    for (int32_t r = 0; r < size; ++r) rows[r] = block.data() + static_cast<size_t>(r) * size;
}

// Swapping with an empty vector gives the memory back; clear() would keep the capacity.
template <class T>
void FreeRows(std::vector<T>& block, std::vector<T*>& rows) {
    std::vector<T>().swap(block);
    std::vector<T*>().swap(rows);
}

// Rounds half to even. Values beyond the 64-bit range (and NaN) give 0: such
// floats are multiples of 2^40, so every bit a conversion keeps is 0 anyway.
int64_t RoundWrapping(float value) {
    // The comparison is negated so that NaN, which compares false with everything, also takes this
    // exit. The bound is 2^63, the first value an int64_t cannot hold.
    if (!(std::fabs(static_cast<double>(value)) < 9223372036854775808.0)) return 0;
    return RoundToInt64(value);
}

// An 8-bit sample counts height units up and down from its middle value.
constexpr int kUInt8Middle = 128;

// The division drops the fraction towards zero and the mask wraps the rest: 300 gives 2 + 128 =
// 130, -300 gives 126, and 16384 gives 256, which wraps to 0.
uint8_t Int16ToUInt8(int16_t s) { return static_cast<uint8_t>((s / kMapUnitsPerHeightUnit + kUInt8Middle) & 255); }
// The full byte range fits without wrapping: 0 becomes -16384 and 255 becomes 16256.
int16_t UInt8ToInt16(uint8_t b) { return static_cast<int16_t>((b - kUInt8Middle) * kMapUnitsPerHeightUnit); }
float UInt8ToFloat32(uint8_t b) { return static_cast<float>((b - kUInt8Middle) * kMapUnitsPerHeightUnit); }
uint8_t Float32ToUInt8(float f) {
    return static_cast<uint8_t>((RoundWrapping(f) / kMapUnitsPerHeightUnit + kUInt8Middle) & 255);
}
// Keeps the low 16 bits of the rounded value, so 40000.0 comes out as -25536.
int16_t Float32ToInt16(float f) { return static_cast<int16_t>(static_cast<uint16_t>(RoundWrapping(f) & 0xFFFF)); }

// Builds the new block beside the old one and leaves the old one alone; the caller frees it
// afterwards. Both are in memory for a moment.
template <class From, class To, class Convert>
void ConvertSamples(const std::vector<From>& from, std::vector<To>& toBlock, std::vector<To*>& toRows, int32_t size,
                    Convert convert) {
    MakeRows(toBlock, toRows, size);
    std::transform(from.begin(), from.end(), toBlock.begin(), convert);
}

// The two states in which Request stops waiting for a tile.
bool IsPrepared(THeightDataState state) { return state == THeightDataState::Ready || state == THeightDataState::Empty; }

// The default factory. The pointer type carries its own deleter because the tile's destructor is
// protected, so std::make_unique cannot be used here.
THeightDataPtr MakePlainTile(THeightDataSource* owner, int32_t left, int32_t top, int32_t size,
                             THeightSampleType sampleType) {
    return THeightDataPtr(new THeightData(owner, left, top, size, sampleType));
}

}  // namespace

// ---------------------------------------------------------------------------
// THeightData

THeightData::THeightData(THeightDataSource* owner, int32_t left, int32_t top, int32_t size,
                         THeightSampleType sampleType)
    : owner_(owner), sampleType_(sampleType), size_(size), left_(left), top_(top) {}

THeightData::~THeightData() {
    // A preparation thread of the tile's own may still be writing samples, so it has to end before
    // the handler runs and the blocks go.
    if (preparationThread_) {
        preparationThread_->Terminate();
        preparationThread_->WaitFor();
    }
    if (OnDestroy) OnDestroy(this);
    FreeSamples();
}

// Works only on a tile without an owner, which must have been created with new. Tiles held by a
// source go through THeightDataDeleter instead, which clears the owner and deletes directly.
void THeightData::Free() {
    VELDT_ASSERT_MSG(owner_ == nullptr, "You should *not* free a THeightData, use \"Release\" instead");
    VELDT_ASSERT(IsSampleType(sampleType_));
    delete this;
}

void THeightDataDeleter::operator()(THeightData* tile) const {
    // Cleared first, so that an OnDestroy handler already sees a null Owner.
    tile->owner_ = nullptr;
    delete tile;
}

// Clears all three blocks without asking which one is in use. The byte count of 0 is what permits
// a new Allocate; the sample type stays as it was.
void THeightData::FreeSamples() {
    FreeRows(uint8Block_, uint8Rows_);
    FreeRows(int16Block_, int16Rows_);
    FreeRows(float32Block_, float32Rows_);
    dataBytes_ = 0;
}

void THeightData::Allocate(THeightSampleType sampleType) {
    VELDT_ASSERT(dataBytes_ == 0);
    VELDT_ASSERT(IsStoredSampleType(sampleType));
    // Computed in 64 bits because the byte count is stored in 32: the largest Float32 tile has
    // size 23170 (2147395600 bytes), and 23171 is refused.
    const int64_t bytes = static_cast<int64_t>(size_) * size_ * ElementSize(sampleType);
    if (size_ < 1 || bytes > std::numeric_limits<int32_t>::max())
        throw Exception("Cannot allocate the samples of a height tile of size " + std::to_string(size_));
    switch (sampleType) {
        case THeightSampleType::UInt8: MakeRows(uint8Block_, uint8Rows_, size_); break;
        case THeightSampleType::Int16: MakeRows(int16Block_, int16Rows_, size_); break;
        default: MakeRows(float32Block_, float32Rows_, size_); break;
    }
    // Set only after the block and its rows exist, so an allocation that throws leaves the tile
    // counted as holding no samples and its type unchanged.
    dataBytes_ = static_cast<int32_t>(bytes);
    sampleType_ = sampleType;
}

// Converts through a second block and switches the type last. Going to UInt8 loses precision: an
// Int16 sample of 300 becomes 130 and reads back as 256. Asking for the current type or for
// Unspecified changes nothing.
void THeightData::SetSampleType(THeightSampleType value) {
    if (value == sampleType_ || value == THeightSampleType::Unspecified) return;
    VELDT_ASSERT(IsStoredSampleType(value));
    // An Empty tile has nothing to convert, so only the type under which look-ups find it changes.
    if (State() == THeightDataState::Empty) {
        sampleType_ = value;
        return;
    }
    VELDT_ASSERT(IsStoredSampleType(sampleType_));
    // Nothing allocated yet (a requested type only): there is nothing to convert.
    if (dataBytes_ == 0) {
        sampleType_ = value;
        return;
    }
    using T = THeightSampleType;
    switch (sampleType_) {
        case T::UInt8:
            if (value == T::Int16) ConvertSamples(uint8Block_, int16Block_, int16Rows_, size_, UInt8ToInt16);
            else ConvertSamples(uint8Block_, float32Block_, float32Rows_, size_, UInt8ToFloat32);
            FreeRows(uint8Block_, uint8Rows_);
            break;
        case T::Int16:
            if (value == T::UInt8) ConvertSamples(int16Block_, uint8Block_, uint8Rows_, size_, Int16ToUInt8);
            else
                ConvertSamples(int16Block_, float32Block_, float32Rows_, size_,
                               [](int16_t s) { return static_cast<float>(s); });
            FreeRows(int16Block_, int16Rows_);
            break;
        // Only Float32 can arrive here, as the assertion above has ruled out Unspecified.
        default:
            if (value == T::UInt8) ConvertSamples(float32Block_, uint8Block_, uint8Rows_, size_, Float32ToUInt8);
            else ConvertSamples(float32Block_, int16Block_, int16Rows_, size_, Float32ToInt16);
            FreeRows(float32Block_, float32Rows_);
            break;
    }
    dataBytes_ = size_ * size_ * ElementSize(value);
    sampleType_ = value;
}

void THeightData::MarkDirty() {
    // A second call must not reset the count again, or it would wipe uses taken since the tile
    // became stale.
    if (dirty_) return;
    dirty_ = true;
    // TrimCache frees a dirty tile whatever its use count, so a holder must let go of its pointer
    // before the next trim.
    useCount_ = 0;
}

uint8_t THeightData::UInt8Height(int32_t x, int32_t y) const {
    // The unsigned cast tests both bounds at once: -1 turns into 4294967295 and fails. The second
    // assertion catches a tile that holds another sample type, since its row table for this one is
    // empty.
    VELDT_ASSERT(static_cast<uint32_t>(x) < static_cast<uint32_t>(size_) &&
                 static_cast<uint32_t>(y) < static_cast<uint32_t>(size_));
    VELDT_ASSERT(!uint8Rows_.empty());
    return uint8Rows_[y][x];
}

// Reads only Int16 samples and never converts; Height is the one that chooses the accessor by
// type.
int16_t THeightData::Int16Height(int32_t x, int32_t y) const {
    VELDT_ASSERT(static_cast<uint32_t>(x) < static_cast<uint32_t>(size_) &&
                 static_cast<uint32_t>(y) < static_cast<uint32_t>(size_));
    VELDT_ASSERT(!int16Rows_.empty());
    return int16Rows_[y][x];
}

float THeightData::Float32Height(int32_t x, int32_t y) const {
    VELDT_ASSERT(static_cast<uint32_t>(x) < static_cast<uint32_t>(size_) &&
                 static_cast<uint32_t>(y) < static_cast<uint32_t>(size_));
    VELDT_ASSERT(!float32Rows_.empty());
    return float32Rows_[y][x];
}

// Results are in map units for each type, so a UInt8 sample of 130 reads as 256, just as the Int16
// sample 256 does.
float THeightData::Height(int32_t x, int32_t y) const {
    switch (sampleType_) {
        case THeightSampleType::UInt8: return UInt8ToFloat32(UInt8Height(x, y));
        case THeightSampleType::Int16: return Int16Height(x, y);
        case THeightSampleType::Float32: return Float32Height(x, y);
        default: VELDT_ASSERT(false);  // no samples to read
    }
    return 0;
}

// Each cell is split along its diagonal and the point is weighted between the three corners of its
// triangle. At (2.75, 1.25) fx is 0.75 and fy 0.25, so corner (3, 1) weighs 0.5 and corners (2, 1)
// and (3, 2) weigh 0.25 each. On the diagonal both formulas give the same height, so the surface
// has no step there.
float THeightData::HeightAt(float x, float y) const {
    if (State() == THeightDataState::Empty) return 0;
    // Keeps the truncations below defined; the sample accessors check the rest.
    VELDT_ASSERT(x > -1.0f && x < static_cast<float>(size_) && y > -1.0f && y < static_cast<float>(size_));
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

// Border samples lack a neighbour on one side, so the difference there runs between the sample
// itself and its inner neighbour. The tile needs at least two samples per side: with one, reading
// column 1 fails the accessor's range check.
TAffineVector THeightData::Normal(int32_t x, int32_t y, const TAffineVector& scale) const {
    const int32_t last = size_ - 1;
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
    // Execute uses this class's members, so the thread has to end before they are destroyed.
    Terminate();
    WaitFor();
}

// Each round of the loop is one pass over the tile list. The budget is read again before each
// tile, so setting it to 0 ends a pass after the tile in progress.
void THeightDataSourceThread::Execute() {
    using namespace std::chrono_literals;
    THeightDataSource& source = *heightDataSource_;
    while (!Terminated()) {
        bool idle = true;
        if (source.ThreadBudget() > 0) {
            // Held for the whole pass, preparations included, so look-ups, trims and dirty marks
            // from other threads wait until it ends. The lock is recursive, which lets a
            // preparation call back into the source.
            std::lock_guard lock(source.tileListLock_);
            const auto& tiles = source.tileList_;
            // Tiles being prepared by threads of their own count against the budget: with a budget
            // of 2 and one such tile, this pass starts only one more.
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
                    tile->preparationError_ = std::current_exception();
                    tile->MarkDirty();
                    tile->SetState(THeightDataState::Empty);
                }
                idle = false;
                ++busy;
            }
        }
        if (idle) ++idleCount_;
        else idleCount_ = 0;
        if (idleCount_ < 10) std::this_thread::yield();
        else SleepUnlessTerminated(10ms);
    }
}

// ---------------------------------------------------------------------------
// THeightDataSource

THeightDataSource::THeightDataSource() : tileFactory_(MakePlainTile) {}

THeightDataSource::~THeightDataSource() {
    // Set before anything else, so that watchers see Destroying and Clear skips its check for
    // tiles in use.
    destroying_ = true;
    // The callbacks run from a local copy, so a watcher that adds or removes itself meanwhile
    // cannot disturb the loop. The tiles still exist at this point.
    auto watchers = std::move(freeNotifies_);
    freeNotifies_.clear();
    for (auto& watcher : watchers)
        if (watcher.second) watcher.second(this);
    // The thread must have ended before the tiles it walks over are freed.
    SetThreadBudget(0);
    Clear();
}

void THeightDataSource::FreeNotification(const void* watcher, std::function<void(THeightDataSource* sender)> onFree) {
    // A watcher has at most one entry: registering again replaces its callback and keeps its place
    // in the calling order.
    for (auto& entry : freeNotifies_) {
        if (entry.first == watcher) {
            entry.second = std::move(onFree);
            return;
        }
    }
    freeNotifies_.emplace_back(watcher, std::move(onFree));
}

void THeightDataSource::RemoveFreeNotification(const void* watcher) {
    std::erase_if(freeNotifies_, [watcher](const auto& entry) { return entry.first == watcher; });
}

bool THeightDataSource::HasFreeNotification(const void* watcher) const {
    return std::any_of(freeNotifies_.begin(), freeNotifies_.end(),
                       [watcher](const auto& entry) { return entry.first == watcher; });
}

void THeightDataSource::SetThreadBudget(int32_t value) {
    if (value < 0) throw Exception("Invalid ThreadBudget " + std::to_string(value) + ": must not be negative");
    // Stored before the thread is stopped, so that its current pass ends early. The wait can still
    // last as long as the preparation in progress. A caller holding the tile lock would block
    // forever if the thread were waiting for that lock.
    threadBudget_.store(value);
    if (value > 0 && !thread_) {
        thread_ = std::make_unique<THeightDataSourceThread>(this);
        thread_->Start();
    } else if (value == 0 && thread_) {
        thread_->Terminate();
        thread_->WaitFor();
        thread_.reset();
    }
}

void THeightDataSource::SetTileFactory(THeightDataFactory value) {
    tileFactory_ = value ? std::move(value) : THeightDataFactory(MakePlainTile);
}

// Makes the tile Ready without allocating samples, so reading a height from it fails the
// accessors' checks unless a subclass fills it.
void THeightDataSource::StartPreparingData(THeightData* heightData) { heightData->SetState(THeightDataState::Ready); }

// The caller must hold the tile lock. The type compared is the tile's current one: a tile
// requested as Unspecified and then allocated as Int16 is found by asking for Int16, no longer by
// Unspecified.
THeightData* THeightDataSource::FindCachedLocked(int32_t left, int32_t top, int32_t size,
                                                 THeightSampleType sampleType) const {
    const auto found = positions_.find(PositionKey(left, top));
    if (found == positions_.end()) return nullptr;
    for (THeightData* tile = found->second; tile; tile = tile->nextAtPosition_) {
        if (!tile->dirty_ && tile->size_ == size && tile->sampleType_ == sampleType) return tile;
    }
    return nullptr;
}

// Takes no use, so the next TrimCache or Clear may free the returned tile.
THeightData* THeightDataSource::FindCached(int32_t left, int32_t top, int32_t size,
                                           THeightSampleType sampleType) const {
    std::lock_guard lock(tileListLock_);
    return FindCachedLocked(left, top, size, sampleType);
}

THeightData* THeightDataSource::Request(int32_t left, int32_t top, int32_t size, THeightSampleType sampleType) {
    THeightData* tile;
    {
        std::lock_guard lock(tileListLock_);
        tile = FindCachedLocked(left, top, size, sampleType);
        if (tile) {
            // Splicing moves the list node itself, so listPosition_ stays valid and nothing is
            // allocated.
            tileList_.splice(tileList_.begin(), tileList_, tile->listPosition_);
            // Seen prepared under the lock: no preparation of it is still running.
            if (IsPrepared(tile->State()) && !tile->preparationError_) return tile;
        }
    }
    if (!tile) tile = CreateTile(left, top, size, sampleType);
    while (!IsPrepared(tile->State())) {
        // A tile queued while the budget was above 0 has no one left to
        // prepare it once the budget is 0: the requester does, as it does
        // every new tile then. Under the lock, so that a preparation thread
        // still ending cannot take the same tile.
        if (ThreadBudget() == 0) {
            std::lock_guard lock(tileListLock_);
            // Checked again because the state may have changed while this thread waited for the
            // lock. A tile that is already Preparing is left to whoever took it, and the loop goes
            // on waiting.
            if (tile->State() == THeightDataState::Queued) {
                PrepareInCaller(tile);
                continue;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The preparation thread holds the lock for a whole preparation, which may
    // still convert the samples after setting Ready: wait until it is done.
    { std::lock_guard lock(tileListLock_); }
    // The failed tile is dirty, so a later request does not find it and starts afresh with a new
    // tile.
    if (tile->preparationError_) std::rethrow_exception(tile->preparationError_);
    return tile;
}

// With a budget above 0 the returned tile may still be Queued; Request does the waiting. A custom
// factory must keep the given left and top: the tile is indexed here under the arguments, but
// RemoveFromIndex looks it up by its own Left and Top.
THeightData* THeightDataSource::CreateTile(int32_t left, int32_t top, int32_t size, THeightSampleType sampleType) {
    THeightDataPtr owned = tileFactory_(this, left, top, size, sampleType);
    if (!owned) throw Exception("The tile factory of THeightDataSource made no tile");
    THeightData* tile = owned.get();
    {
        std::lock_guard lock(tileListLock_);
        tileList_.push_back(std::move(owned));
        tile->listPosition_ = std::prev(tileList_.end());
        // A new position gets a null entry here, so the loop below appends to an empty chain and
        // to an existing one in the same way.
        THeightData*& first = positions_[PositionKey(left, top)];
        THeightData** last = &first;
        while (*last) last = &(*last)->nextAtPosition_;
        *last = tile;
    }
    // Done after the lock is released, so other threads can use the cache during a long
    // preparation.
    if (ThreadBudget() == 0) PrepareInCaller(tile);
    return tile;
}

// Request calls this with the lock held and CreateTile without it; the handler can take it in both
// cases because it is recursive.
void THeightDataSource::PrepareInCaller(THeightData* tile) {
    try {
        StartPreparingData(tile);
    } catch (...) {
        // A half-prepared tile must never be handed out: it goes at the next trim.
        std::lock_guard lock(tileListLock_);
        tile->MarkDirty();
        throw;
    }
}

// Both ranges count their last sample: a tile at 32 of size 33 reaches 64, so an area starting at
// 64 meets it and one starting at 65 does not. The sums are 64-bit because Left + Size can pass
// the int32_t limit.
void THeightDataSource::MarkDirty(const TRect& area) {
    std::lock_guard lock(tileListLock_);
    for (auto it = tileList_.rbegin(); it != tileList_.rend(); ++it) {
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

// Ends up in the virtual area overload, so a subclass that overrides that one sees this call too.
void THeightDataSource::MarkAllDirty() { MarkDirty(-2147483646, -2147483646, 2147483646, 2147483646); }

// Follows the links rather than the tiles, so the first tile of a chain is unhooked like any
// other. The caller holds the lock.
void THeightDataSource::RemoveFromIndex(THeightData* tile) {
    const auto found = positions_.find(PositionKey(tile->Left(), tile->Top()));
    if (found == positions_.end()) return;
    for (THeightData** link = &found->second; *link; link = &(*link)->nextAtPosition_) {
        if (*link == tile) {
            *link = tile->nextAtPosition_;
            tile->nextAtPosition_ = nullptr;
            break;
        }
    }
    // An empty chain loses its map entry, so the index does not grow with positions no longer
    // cached.
    if (!found->second) positions_.erase(found);
}

void THeightDataSource::FreeTiles(std::vector<THeightDataPtr>& tiles) {
    // Resetting one by one fixes the order of destruction, which the vector's own clear() does not
    // promise.
    for (auto& tile : tiles) tile.reset();
    tiles.clear();
}

// Runs in two steps: dirty tiles go first, in use or not, and only the bytes of the remaining ones
// are compared with the pool size.
void THeightDataSource::TrimCache() {
    std::lock_guard lock(tileListLock_);
    // Tiles leave the list and the index before they are destroyed, so that
    // their OnDestroy handlers always see a consistent cache.
    std::vector<THeightDataPtr> evicted;
    int64_t cachedBytes = 0;
    // Walks from the back. Erasing returns the position after the removed tile, so the decrement
    // at the top of the loop reaches its predecessor.
    for (auto it = tileList_.end(); it != tileList_.begin();) {
        --it;
        if ((*it)->Dirty()) {
            // Has to come before the move, which leaves the list entry null.
            RemoveFromIndex(it->get());
            evicted.push_back(std::move(*it));
            it = tileList_.erase(it);
        } else {
            cachedBytes += (*it)->DataBytes();
        }
    }
    FreeTiles(evicted);

    // Above the limit every unused Ready tile goes, not just enough of them: two unused Int16
    // tiles of size 33 take 4356 bytes, so a limit of 4000 frees both. With the default limit of
    // 0, any cached bytes are enough to trigger this.
    if (cachedBytes <= maxPoolSize_) return;
    for (auto it = tileList_.begin(); it != tileList_.end();) {
        // Queued and Preparing tiles stay because a requester may be waiting for them, and Empty
        // ones stay as well.
        if ((*it)->State() == THeightDataState::Ready && (*it)->UseCount() == 0) {
            RemoveFromIndex(it->get());
            evicted.push_back(std::move(*it));
            it = tileList_.erase(it);
        } else {
            ++it;
        }
    }
    FreeTiles(evicted);
}

void THeightDataSource::Clear() {
    std::lock_guard lock(tileListLock_);
    // Checked before anything moves, so a refusal leaves the cache as it was.
    if (!destroying_ && std::any_of(tileList_.begin(), tileList_.end(),
                                    [](const THeightDataPtr& tile) { return tile->UseCount() > 0; }))
        throw Exception("ERR: HeightData still in use");
    std::vector<THeightDataPtr> tiles;
    tiles.reserve(tileList_.size());
    // The list and the index are emptied before the first tile is destroyed, so OnDestroy handlers
    // see an empty cache.
    for (auto& tile : tileList_) tiles.push_back(std::move(tile));
    tileList_.clear();
    positions_.clear();
    FreeTiles(tiles);
}

// Notes only the values of the covering tile and asks Request for it again after releasing the
// lock, since Request may have to wait for the preparation thread.
float THeightDataSource::HeightAt(float x, float y, int32_t tileSize) {
    bool covered = false;
    int32_t left = 0, top = 0, size = 0;
    THeightSampleType sampleType = THeightSampleType::Unspecified;
    {
        std::lock_guard lock(tileListLock_);
        // Doubles hold every int32_t position exactly, which floats do not beyond 2^24.
        const double px = x, py = y;
        // The first tile covering the point decides, even if it is dirty. The last row and column
        // do not count as covered, because interpolation needs the next sample: a tile at 0 of
        // size 33 covers 0 up to, but not including, 32.
        for (const auto& tile : tileList_) {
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
        // Truncation moves a negative point towards zero, and the extra sample keeps its offset
        // from going negative: -10.5 gives Left -11 and offset 0.5, while 10.5 gives Left 9 and
        // offset 1.5.
        tile = Request(TruncToInt(x) - 1, TruncToInt(y) - 1, tileSize, THeightSampleType::Unspecified);
    }
    if (tile->State() == THeightDataState::Empty) return emptyTileHeight_;
    // A point a hair before the tile's last sample (x = -1e-8 in the tile at
    // -32) would round onto it in single precision, where the tile has no
    // cell to interpolate in: it is read just inside the last cell instead.
    const auto inTile = [last = static_cast<float>(tile->Size() - 1)](double offset) {
        const float f = static_cast<float>(offset);
        return f < last ? f : std::nextafter(last, 0.0f);
    };
    return tile->HeightAt(inTile(static_cast<double>(x) - tile->Left()), inTile(static_cast<double>(y) - tile->Top()));
}

// The copied list stays intact after the lock is released, but its pointers take no use and dangle
// once a trim or Clear frees the tiles.
std::vector<THeightData*> THeightDataSource::TileList() const {
    std::lock_guard lock(tileListLock_);
    std::vector<THeightData*> tiles;
    tiles.reserve(tileList_.size());
    for (const auto& tile : tileList_) tiles.push_back(tile.get());
    return tiles;
}

int32_t THeightDataSource::TileCount() const {
    std::lock_guard lock(tileListLock_);
    return static_cast<int32_t>(tileList_.size());
}
