#pragma once
// Mesh and material records taken from a loaded TFile3DS, each built on its
// first request and cached until the next load.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "models/Types3DS.h"

class TFile3DS;
struct TChunkNode3DS;

// The triangle meshes among the named objects of a mesh or project file.
class TObjectList {
public:
    explicit TObjectList(TFile3DS& owner) : owner_(owner) {}
    // The named objects with a triangle mesh (0x4100) anywhere below them.
    int MeshCount();
    // The index-th mesh; null when there are none; "List index out of
    // bounds (%d)" for an index beyond the count.
    TMesh3DS* Mesh(int index);
    void Clear() {
        meshes_.clear();
        meshObjects_.clear();
        meshObjectsFound_ = false;
    }

private:
    void FindMeshObjects();

    TFile3DS& owner_;
    std::vector<std::unique_ptr<TMesh3DS>> meshes_;
    std::vector<TChunkNode3DS*> meshObjects_;  // the named objects that hold a mesh
    bool meshObjectsFound_ = false;
};

// The materials of a mesh, project or material-library file.
class TMaterialList {
public:
    explicit TMaterialList(TFile3DS& owner) : owner_(owner) {}
    int Count();
    // The index-th material; null when there are none.
    TMaterial3DS* Material(int index);
    // The first material whose name matches without regard to letter case.
    TMaterial3DS* MaterialByName(const std::string& name);
    void Clear() {
        materials_.clear();
        byName_.clear();
    }

private:
    TFile3DS& owner_;
    std::vector<std::unique_ptr<TMaterial3DS>> materials_;
    std::unordered_map<std::string, int> byName_;  // lower-cased name to its first index
};

// Keyframe records; nothing in this program reads them.
class TKeyFramer {
public:
    explicit TKeyFramer(TFile3DS& owner) : owner_(owner) {}
    void Clear() {}

private:
    [[maybe_unused]] TFile3DS& owner_;
};

// The record of one named object's mesh and one material entry (0xAFFF).
TMesh3DS ReadMesh3DS(TFile3DS& file, TChunkNode3DS* namedObject);
TMaterial3DS ReadMaterial3DS(TFile3DS& file, TChunkNode3DS* entry);
