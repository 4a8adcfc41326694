#pragma once
// The registered MD2 reader ("md2", "Quake II model files", read only): one
// morphable mesh object with one morph target per frame, one face group with
// per-corner texture coordinates, smooth normals per frame.

#include "models/GLVectorFileObjects.h"

class TGLMD2VectorFile : public TVectorFile {
public:
    using TVectorFile::TVectorFile;
    static const TVectorFileClass& StaticClass();
    const TVectorFileClass& Class() const override { return StaticClass(); }

    void LoadFromStream(std::istream& stream) override;
};
