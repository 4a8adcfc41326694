#pragma once
// TFile3DS reads a 3DS file (mesh file, project file or material library)
// into a tree of chunks and decodes a chunk's data on demand.
//
//   - TChunkNode3DS, TChunkDatabase3DS: the chunk tree.
//   - TFile3DS: loading (ReadDatabase, ReadChildren, the extra-data entries,
//     keyframe parent names), ReadChunkData / FreeChunkData, FindChunk,
//     FindSibling, and the record caches of Utils3DS.
//
// The file is read into memory once; every read is checked against the
// chunk that holds it and against the end of the file. A chunk smaller than
// its header, a child that runs past its parent or the file, a count that
// needs more bytes than its chunk has, or a tree nested deeper than any real
// file raises E3DSError with the invalid-chunk message; a file that ends
// inside a header raises "Stream read error".

#include <cstdint>
#include <deque>
#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "models/Types3DS.h"
#include "models/Utils3DS.h"

struct TChunkNode3DS {
    std::uint16_t tag = 0;
    std::uint32_t size = 0;
    std::uint32_t position = 0;
    std::unique_ptr<TChunkData3DS> data;  // decoded on demand
    TChunkNode3DS* parent = nullptr;
    TChunkNode3DS* sibling = nullptr;   // next sibling
    TChunkNode3DS* children = nullptr;  // first child
    TChunkNode3DS* lastChild = nullptr;

    // The decoded data as T, or null when the chunk has none of that kind.
    template <typename T>
    T* DataAs() {
        return data ? std::get_if<T>(data.get()) : nullptr;
    }
};

// A (name, chunk) pair of the named-object and material lists.
struct TNamedChunk3DS {
    std::string name;
    TChunkNode3DS* chunk = nullptr;
};

struct TChunkDatabase3DS {
    TChunkNode3DS* topChunk = nullptr;
    bool objListDirty = true, matListDirty = true, nodeListDirty = true;
    std::vector<TNamedChunk3DS> objList;
    std::vector<TNamedChunk3DS> matList;
    std::deque<TChunkNode3DS> nodes;  // storage of every node of the tree
};

class TFile3DS {
public:
    TFile3DS();
    ~TFile3DS();
    TFile3DS(const TFile3DS&) = delete;
    TFile3DS& operator=(const TFile3DS&) = delete;

    // Replaces everything by the content of stream, read from its start.
    void LoadFromStream(std::istream& stream);
    // The same for a named file (opened with CreateFileStream).
    void LoadFromFile(const std::string& fileName);

    TChunkDatabase3DS& Database() { return database_; }
    TChunkNode3DS* TopChunk() { return database_.topChunk; }
    const std::string& FileName() const { return fileName_; }

    // Decodes the chunk's data unless it has some already.
    void ReadChunkData(TChunkNode3DS* chunk);
    void FreeChunkData(TChunkNode3DS* chunk);

    // Depth-first search for tag, starting at chunk itself.
    static TChunkNode3DS* FindChunk(TChunkNode3DS* chunk, std::uint16_t tag);
    // The first chunk with tag along the sibling chain starting at chunk.
    static TChunkNode3DS* FindSibling(TChunkNode3DS* chunk, std::uint16_t tag);

    TObjectList& Objects() { return objects_; }
    TMaterialList& Materials() { return materials_; }
    TKeyFramer& KeyFramer() { return keyFramer_; }

    // Progress while loading: (position, size); not set by default.
    std::function<void(std::uint32_t position, std::uint32_t size)> OnProgress;

    // Deeper trees than this are rejected (real files nest about eight levels).
    static constexpr int kMaxDepth = 64;

private:
    class Cursor;
    struct KeyframeNode;

    void Clear();
    TChunkNode3DS* NewChunk(TChunkNode3DS* parent);
    void ReadDatabase();
    void ReadChildren(Cursor& cursor, TChunkNode3DS* chunk, int depth);
    void ReadExtraDataChildren(Cursor& cursor, TChunkNode3DS* chunk, int depth);
    void SkipFixedData(Cursor& cursor, TChunkNode3DS* chunk);
    void ReadKeyframeParentNames();

    TChunkDatabase3DS database_;
    std::vector<std::uint8_t> bytes_;  // the whole file
    std::string fileName_;
    TMaterialList materials_;
    TObjectList objects_;
    TKeyFramer keyFramer_;
};
