#pragma once
// Height tiles and the sources that make, cache and hand them out.
//
// A THeightData is one square tile of Size x Size height samples at (Left, Top)
// of an unbounded integer plane. A THeightDataSource creates tiles on request,
// lets a subclass fill them (StartPreparingData), caches them by position and
// frees them when they are stale or the cache is over its byte budget. Users
// never free a tile: they take a use with AddUse and give it back with Release.

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/Thread.h"
#include "base/VectorGeometry.h"

class THeightData;
class THeightDataSource;
class TGLROAMPatch;

// Heights travel from the landscape to the screen in map units, this many to
// one height unit, so that 16-bit integer samples keep a precision of 1/128 of
// a height unit. The terrain renderer draws a sample in height units, and an
// 8-bit sample counts whole height units.
constexpr int kMapUnitsPerHeightUnit = 128;

// How the holder of a tile frees it: clears its Owner, then destroys it.
struct THeightDataDeleter {
    void operator()(THeightData* tile) const;
};
using THeightDataPtr = std::unique_ptr<THeightData, THeightDataDeleter>;

enum class THeightDataState : uint8_t {
    Queued = 0,  // waiting for preparation
    Preparing = 1,
    Ready = 2,  // samples valid
    Empty = 3,  // the source has no data for this area; no samples
};

enum class THeightSampleType : uint8_t {
    UInt8 = 0,
    Int16 = 1,
    Float32 = 2,
    Unspecified = 3,  // no preference; used when requesting, never for stored samples
};

enum class TTexCoordMode : uint8_t {
    Continuous = 0,  // texture coordinates follow from the tile's position
    PerTile = 1,     // from the tile's own offset and scale
};

// A rectangle of the tile plane; Right and Bottom are inclusive.
struct TRect {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

class THeightData {
public:
    // Sets up an empty, Queued tile; no samples are allocated.
    THeightData(THeightDataSource* owner, int32_t left, int32_t top, int32_t size, THeightSampleType sampleType);
    THeightData(const THeightData&) = delete;
    THeightData& operator=(const THeightData&) = delete;

    // Destroys a tile directly. Fails, leaving the tile intact, while a source
    // still holds it (Owner set): users give tiles back with Release.
    void Free();

    // Allocates the sample block and row table of sampleType (UInt8, Int16 or
    // Float32); the tile must not hold samples yet.
    virtual void Allocate(THeightSampleType sampleType);

    THeightDataSource* Owner() const { return owner_; }
    THeightDataState State() const { return state_.load(); }
    void SetState(THeightDataState value) { state_.store(value); }
    int32_t Size() const { return size_; }
    int32_t Left() const { return left_; }
    int32_t Top() const { return top_; }
    int32_t UseCount() const { return useCount_; }
    // Type of the stored samples, or the requested type while none are allocated.
    THeightSampleType SampleType() const { return sampleType_; }
    // Converts the stored samples to value (out-of-range values wrap, never clamp).
    void SetSampleType(THeightSampleType value);
    int32_t DataBytes() const { return dataBytes_; }

    // The sample blocks, Size x Size samples row after row, and their row tables
    // (entry r points at the first sample of row r); null for types not held.
    uint8_t* UInt8Data() const { return uint8Rows_.empty() ? nullptr : uint8Rows_[0]; }
    int16_t* Int16Data() const { return int16Rows_.empty() ? nullptr : int16Rows_[0]; }
    float* Float32Data() const { return float32Rows_.empty() ? nullptr : float32Rows_[0]; }
    uint8_t* const* UInt8Rows() const { return uint8Rows_.empty() ? nullptr : uint8Rows_.data(); }
    int16_t* const* Int16Rows() const { return int16Rows_.empty() ? nullptr : int16Rows_.data(); }
    float* const* Float32Rows() const { return float32Rows_.empty() ? nullptr : float32Rows_.data(); }

    TTexCoordMode TexCoordMode() const { return texCoordMode_; }
    void SetTexCoordMode(TTexCoordMode value) { texCoordMode_ = value; }
    const TTexPoint& TexCoordOffset() const { return texCoordOffset_; }
    void SetTexCoordOffset(const TTexPoint& value) { texCoordOffset_ = value; }
    const TTexPoint& TexCoordScale() const { return texCoordScale_; }
    void SetTexCoordScale(const TTexPoint& value) { texCoordScale_ = value; }
    // Library material to draw the tile with; empty means the renderer's own.
    const std::string& MaterialName() const { return materialName_; }
    void SetMaterialName(const std::string& value) { materialName_ = value; }
    // The holder's object for this tile (the renderer keeps the tile's patch
    // here and frees it itself); the tile never frees it.
    TGLROAMPatch* AttachedObject() const { return attachedObject_; }
    void SetAttachedObject(TGLROAMPatch* value) { attachedObject_ = value; }
    // A mark for the holder's bookkeeping.
    int32_t Marker() const { return marker_; }
    void SetMarker(int32_t value) { marker_ = value; }
    // Stale samples: no longer handed out, freed at the source's next trim.
    bool Dirty() const { return dirty_; }
    // Height range of the data when the source knows it; 1e30 means no value.
    float LowestHeight() const { return lowestHeight_; }
    void SetLowestHeight(float value) { lowestHeight_ = value; }
    float HighestHeight() const { return highestHeight_; }
    void SetHighestHeight(float value) { highestHeight_ = value; }
    // A thread of the source's own that prepares this tile; not owned, but
    // stopped and waited for when the tile is destroyed.
    TThread* PreparationThread() const { return preparationThread_; }
    void SetPreparationThread(TThread* value) { preparationThread_ = value; }

    // Called once while the tile is destroyed, before its samples are freed.
    std::function<void(THeightData* sender)> OnDestroy;

    // Takes one use.
    void AddUse() { ++useCount_; }
    // Gives back one use; a count of 0 stays 0.
    void Release() {
        if (useCount_ > 0) --useCount_;
    }
    // Makes the tile stale; all uses are void at once.
    void MarkDirty();

    // The sample at tile column x, row y (0 <= x, y < Size) of that type.
    uint8_t UInt8Height(int32_t x, int32_t y) const;
    int16_t Int16Height(int32_t x, int32_t y) const;
    float Float32Height(int32_t x, int32_t y) const;
    // The sample at column x, row y as a height in source units, whatever the type.
    float Height(int32_t x, int32_t y) const;
    // Height at a tile-relative fractional position (0 <= x, y < Size - 1),
    // linear on the two triangles of each cell split from (ix, iy) to (ix+1, iy+1);
    // 0 on an Empty tile.
    float HeightAt(float x, float y) const;
    // Unit normal from the height differences around sample (x, y).
    virtual TAffineVector Normal(int32_t x, int32_t y, const TAffineVector& scale) const;

protected:
    // Only the tile's source (through THeightDataDeleter) or Free destroys a tile.
    virtual ~THeightData();

private:
    friend class THeightDataSource;
    friend class THeightDataSourceThread;
    friend struct THeightDataDeleter;

    void FreeSamples();

    // What a cache look-up reads comes first, together.
    THeightDataSource* owner_;
    std::atomic<THeightDataState> state_{THeightDataState::Queued};
    THeightSampleType sampleType_;
    bool dirty_ = false;
    int32_t size_;
    int32_t left_;
    int32_t top_;
    // The next cached tile at the same position, in order of creation.
    THeightData* nextAtPosition_ = nullptr;
    // Where the owner's tile list holds this tile, so that it moves to the
    // front without a search.
    std::list<THeightDataPtr>::iterator listPosition_;
    int32_t useCount_ = 0;
    int32_t dataBytes_ = 0;
    std::vector<uint8_t> uint8Block_;
    std::vector<uint8_t*> uint8Rows_;
    std::vector<int16_t> int16Block_;
    std::vector<int16_t*> int16Rows_;
    std::vector<float> float32Block_;
    std::vector<float*> float32Rows_;
    TTexCoordMode texCoordMode_ = TTexCoordMode::Continuous;
    TTexPoint texCoordOffset_{0, 0};
    TTexPoint texCoordScale_{1, 1};
    std::string materialName_;
    TGLROAMPatch* attachedObject_ = nullptr;
    int32_t marker_ = 0;
    float lowestHeight_ = 1e30f;
    float highestHeight_ = 1e30f;
    TThread* preparationThread_ = nullptr;
    // What a background preparation raised; Request rethrows it to the requester.
    std::exception_ptr preparationError_;
};

// Makes a tile for a source: (owner, left, top, size, sampleType).
using THeightDataFactory = std::function<THeightDataPtr(THeightDataSource* owner, int32_t left, int32_t top,
                                                        int32_t size, THeightSampleType sampleType)>;

// The source's background thread: prepares Queued tiles up to the source's
// ThreadBudget at a time, yielding on its first nine idle passes and sleeping
// 10 ms per pass from the tenth on. It runs only while the budget is above 0.
class THeightDataSourceThread : public TThread {
public:
    explicit THeightDataSourceThread(THeightDataSource* source) : heightDataSource_(source) {}
    ~THeightDataSourceThread() override;

protected:
    void Execute() override;

private:
    THeightDataSource* heightDataSource_;
    int32_t idleCount_ = 0;
};

class THeightDataSource {
public:
    THeightDataSource();
    // Tells the watchers, stops the preparation thread if one still runs, then
    // frees every tile (tiles still in use included).
    virtual ~THeightDataSource();
    THeightDataSource(const THeightDataSource&) = delete;
    THeightDataSource& operator=(const THeightDataSource&) = delete;

    const std::string& Name() const { return name_; }
    void SetName(const std::string& value) { name_ = value; }

    // Watching for destruction: onFree runs once, first thing in the destructor,
    // unless the watcher is removed before.
    void FreeNotification(const void* watcher, std::function<void(THeightDataSource* sender)> onFree);
    void RemoveFreeNotification(const void* watcher);
    // Whether watcher is still watching: one that removed itself (for example
    // in its own destructor) is not.
    bool HasFreeNotification(const void* watcher) const;
    bool Destroying() const { return destroying_; }

    // Fills one tile (see the contract below). The base sets it Ready.
    //
    // An override notes the requested SampleType, Allocates the type it writes,
    // writes every sample, may set the material and texture-coordinate settings
    // and the height range, and ends with State Ready (or Empty when it has no
    // data for the area); then, if the noted type is neither the written one nor
    // Unspecified, sets SampleType to it. It must always end Ready or Empty.
    // With a ThreadBudget above 0 it runs on the preparation thread, under the
    // cache lock.
    virtual void StartPreparingData(THeightData* heightData);
    // The cached tile for exactly these values, or a new one; returns once the
    // tile is Ready or Empty. Takes no use.
    virtual THeightData* Request(int32_t left, int32_t top, int32_t size, THeightSampleType sampleType);
    // Makes and caches a new tile and, with a ThreadBudget of 0, prepares it.
    virtual THeightData* CreateTile(int32_t left, int32_t top, int32_t size, THeightSampleType sampleType);
    // Marks every cached tile that meets area stale.
    virtual void MarkDirty(const TRect& area);
    // Height at a point of the plane: from the first cached tile that covers
    // it, else from a tile of tileSize samples created one sample before it.
    virtual float HeightAt(float x, float y, int32_t tileSize);

    void MarkDirty(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void MarkAllDirty();
    // Frees stale tiles and, when the cached bytes exceed MaxPoolSize, every
    // Ready tile nobody uses.
    void TrimCache();
    // Frees every cached tile; fails with "ERR: HeightData still in use" (and
    // frees nothing) while a tile is in use, unless the source is being destroyed.
    void Clear();
    // The first cached tile, not Dirty, with exactly these values; none otherwise.
    THeightData* FindCached(int32_t left, int32_t top, int32_t size, THeightSampleType sampleType) const;

    // How many tiles the preparation thread may prepare at once; 0 prepares
    // every tile synchronously in the requesting thread. A negative budget is
    // rejected: no one would ever prepare a tile, and Request would wait forever.
    // The preparation thread runs only while the budget is above 0: raising
    // it from 0 starts the thread, setting 0 stops it and waits for its end;
    // a tile it left queued is then prepared by the next Request for it.
    // Call from the thread that owns the source, never from a preparation.
    int32_t ThreadBudget() const { return threadBudget_.load(); }
    void SetThreadBudget(int32_t value);
    // Byte budget of the cache (sum of the tiles' DataBytes).
    int32_t MaxPoolSize() const { return maxPoolSize_; }
    void SetMaxPoolSize(int32_t value) { maxPoolSize_ = value; }
    // What HeightAt reports for a point whose tile is Empty.
    float EmptyTileHeight() const { return emptyTileHeight_; }
    void SetEmptyTileHeight(float value) { emptyTileHeight_ = value; }
    // What CreateTile makes its tiles with; an empty factory restores plain THeightData.
    void SetTileFactory(THeightDataFactory value);

    // The cached tiles, first to last (a copy taken under the lock).
    std::vector<THeightData*> TileList() const;
    int32_t TileCount() const;

protected:
    // Sets the budget to 0, which stops the preparation thread. A subclass
    // whose StartPreparingData reads its own members calls it first thing in
    // its destructor: the base destructor would stop the thread only after
    // those members are gone, while a preparation may still be running.
    void StopPreparationThread() { SetThreadBudget(0); }

private:
    friend class THeightDataSourceThread;

    using TTileList = std::list<THeightDataPtr>;

    static uint64_t PositionKey(int32_t left, int32_t top) {
        return (static_cast<uint64_t>(static_cast<uint32_t>(left)) << 32) | static_cast<uint32_t>(top);
    }
    // Mixes every bit of a position key into the bucket number. The standard
    // hash of an integer is the integer itself, and with a prime bucket count
    // near a power of two a grid of tiles meets only a few buckets: 256 tiles
    // 32 apart fell into 31 of 257.
    struct TPositionKeyHash {
        size_t operator()(uint64_t key) const {
            key ^= key >> 33;
            key *= 0xff51afd7ed558ccdull;
            key ^= key >> 33;
            key *= 0xc4ceb9fe1a85ec53ull;
            key ^= key >> 33;
            return static_cast<size_t>(key);
        }
    };
    THeightData* FindCachedLocked(int32_t left, int32_t top, int32_t size, THeightSampleType sampleType) const;
    // Prepares tile in the calling thread; a failed one is marked stale, so
    // that it is never handed out, and the failure goes on to the caller.
    void PrepareInCaller(THeightData* tile);
    // Drops tile from the position index; the list entry is the caller's.
    void RemoveFromIndex(THeightData* tile);
    // Frees tiles that are already out of the list and the buckets, in order.
    static void FreeTiles(std::vector<THeightDataPtr>& tiles);

    std::string name_;
    mutable std::recursive_mutex tileListLock_;
    TTileList tileList_;
    // Every cached tile by its exact position: a look-up costs the same
    // however many tiles are cached, where 256 buckets of the tile hash fill
    // up with the tiles of a renderer's grid. Each entry is the first tile
    // made at that position; the tiles made there later follow through
    // nextAtPosition_.
    std::unordered_map<uint64_t, THeightData*, TPositionKeyHash> positions_;
    std::unique_ptr<THeightDataSourceThread> thread_;
    std::atomic<int32_t> threadBudget_{0};
    int32_t maxPoolSize_ = 0;
    THeightDataFactory tileFactory_;
    float emptyTileHeight_ = 0;
    bool destroying_ = false;
    std::vector<std::pair<const void*, std::function<void(THeightDataSource*)>>> freeNotifies_;
};
