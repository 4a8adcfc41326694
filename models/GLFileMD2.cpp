/*
 * Turns a parsed MD2 file into one morphable mesh object for the owner mesh. The triangles fill a
 * single face group shared by all frames, and each frame becomes a morph target with its own
 * vertices and normals. The object is built privately, then added to the owner, after which the
 * animations are named and the first frame is shown.
 */
#include "models/GLFileMD2.h"

#include "models/FileMD2.h"

const TVectorFileClass& TGLMD2VectorFile::StaticClass() {
    static const TVectorFileClass fileClass{
        "TGLMD2VectorFile", dfcRead,
        [](TGLBaseMesh* owner) -> std::unique_ptr<TVectorFile> { return std::make_unique<TGLMD2VectorFile>(owner); }};
    return fileClass;
}

void TGLMD2VectorFile::LoadFromStream(std::istream& stream) {
    // Its errors leave through TGLBaseMesh, which names the file.
    TFileMD2 file;
    file.LoadFromStream(stream);

    TMeshObjectList& meshObjects = Owner().MeshObjects();
    auto made = std::make_unique<TMorphableMeshObject>(&meshObjects);
    TMorphableMeshObject& meshObject = *made;
    meshObject.SetMode(mmFaceGroups);
    auto& faceGroup = meshObject.FaceGroups().Add<TFGIndexTexCoordList>();
    faceGroup.SetMode(fgTriangles);
    faceGroup.VertexIndices().SetCapacity(file.TriangleCount() * 3);
    faceGroup.TexCoords().SetCapacity(file.TriangleCount() * 3);
    // The corners must be in place before the frame loop, because BuildNormals reads this group's
    // indices for each frame. T changes sign on the way in.
    for (const TMD2Triangle& triangle : file.Triangles())
        for (const TMD2Corner& corner : triangle.Corners) faceGroup.Add(corner.VertexIndex, corner.S, -corner.T);

    const int vertexCount = file.VertexCount();
    for (int n = 0; n < file.FrameCount(); ++n) {
        TMeshMorphTarget& target = meshObject.MorphTargets().Add();
        target.SetName("Frame" + std::to_string(n));
        // The copy below writes straight through List(), so the list needs its full size first.
        target.Vertices().SetCount(vertexCount);
        std::copy(file.Frame(n), file.Frame(n) + vertexCount, target.Vertices().List());
        target.BuildNormals(faceGroup.VertexIndices(), fgTriangles);
    }

    // Complete before it is handed over: the mesh sees it only now.
    meshObjects.Add(std::move(made));
    Owner().FillAnimationsFromFrameNames(file.AnimationNames(), file.FrameCount());
    // A file without frames has no target 0 to morph to.
    if (meshObject.MorphTargets().Count() > 0) meshObject.MorphTo(0);
}
