#pragma once
// TFileMD2: reads an MD2 model file into plain arrays: the triangles with
// their texture coordinates, the vertex positions of every frame, and the
// animation names derived from the frame names.
//
// The file is read block after block from the stream's position (header,
// skins, texture coordinates, triangles, frames; the offsets in the header
// are not used). Every count, size and index is checked against the bytes
// actually present before anything is built: a malformed or truncated file
// raises EInvalidModelData saying what is wrong, and leaves the arrays empty.

#include <istream>
#include <string>
#include <vector>

#include "base/VectorGeometry.h"
#include "models/GLVectorFileObjects.h"
#include "models/TypesMD2.h"

class TFileMD2 {
public:
    // Replaces the previous content (also on failure: then it is empty).
    void LoadFromStream(std::istream& stream);

    int FrameCount() const { return frameCount_; }
    int VertexCount() const { return vertexCount_; }
    int TriangleCount() const { return triangleCount_; }
    // Corners in stored order (the file's corners reversed), s and t divided
    // by the skin size.
    const std::vector<TMD2Triangle>& Triangles() const { return triangles_; }
    // The VertexCount positions of frame n.
    const TAffineVector* Frame(int n) const { return frames_.data() + static_cast<std::size_t>(n) * vertexCount_; }
    // One entry per animation name, in order of first appearance.
    const std::vector<FrameNameEntry>& AnimationNames() const { return animationNames_; }

    // The animation name of a frame name (16 bytes, up to the first NUL):
    // trimmed of blanks and control characters, then without its two-digit
    // or one-character frame number.
    static std::string AnimationNameOf(const char* frameName, std::size_t size);

    // The skin names of an MD2 file read from the stream's position: the
    // header and the skin block only, each name up to its first NUL and
    // without surrounding blanks. Raises EInvalidModelData when they are cut
    // short or the header's skin count is negative.
    static std::vector<std::string> ReadSkinNames(std::istream& stream);

private:
    void Clear();

    int frameCount_ = 0;
    int vertexCount_ = 0;
    int triangleCount_ = 0;
    std::vector<TMD2Triangle> triangles_;
    std::vector<TAffineVector> frames_;
    std::vector<FrameNameEntry> animationNames_;
};
