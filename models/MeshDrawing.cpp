// Drawing of meshes, mesh objects and face groups.
//
// Every index is checked against the data it reads before anything is handed
// to OpenGL: a face group whose indices reach past its lists draws nothing
// rather than letting OpenGL read outside them.

#include <GL/gl.h>

#include <algorithm>
#include <vector>

#include "models/GLVectorFileObjects.h"
#include "scene/GLExtensions.h"

namespace {

constexpr GLenum kTexture0 = 0x84C0;  // GL_TEXTURE0_ARB
constexpr GLenum kTexture1 = 0x84C1;  // GL_TEXTURE1_ARB

GLenum GLMode(TFaceGroupMeshMode mode) {
    switch (mode) {
        case fgTriangleStrip: return GL_TRIANGLE_STRIP;
        case fgTriangleFan: return GL_TRIANGLE_FAN;
        case fgTriangles:
        case fgFlatTriangles: break;
    }
    return GL_TRIANGLES;
}

bool IndicesBelow(const TIntegerList& indices, int limit) {
    return std::all_of(indices.begin(), indices.end(), [limit](int i) { return i >= 0 && i < limit; });
}

// Binds the face group's light map on the second texture unit.
void ApplyLightMap(const TFaceGroup& group, TMeshRenderState& state) {
    if (!state.lightmapLibrary || group.LightMapIndex() < 0) return;
    VELDT_ASSERT(group.LightMapIndex() < state.lightmapLibrary->Count());
    GLExt().glActiveTextureARB(kTexture1);
    state.lightmapLibrary->Materials(group.LightMapIndex()).Material().Texture().Apply(*state.rci);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    GLExt().glActiveTextureARB(kTexture0);
}

void DrawGroup(TFaceGroup& group, const TMeshObject& meshObject, TMeshRenderState& state) {
    ApplyLightMap(group, state);
    group.BuildList(meshObject, state);
}

}  // namespace

// ---- face groups ----

void TFGVertexIndexList::BuildList(const TMeshObject& meshObject, TMeshRenderState&) {
    if (VertexIndices().Count() == 0) return;
    if (!IndicesBelow(VertexIndices(), meshObject.Vertices().Count())) return;
    glDrawElements(GLMode(Mode()), VertexIndices().Count(), GL_UNSIGNED_INT, VertexIndices().List());
}

void TFGIndexTexCoordList::BuildList(const TMeshObject& meshObject, TMeshRenderState&) {
    const TIntegerList& indices = VertexIndices();
    VELDT_ASSERT(texCoords_.Count() == indices.Count());
    if (indices.Count() == 0) return;
    const TAffineVectorList& vertices = meshObject.Vertices();
    if (!IndicesBelow(indices, vertices.Count())) return;
    const bool withNormals = meshObject.Normals().Count() == vertices.Count();
    const TAffineVector* v = vertices.List();
    const TAffineVector* n = meshObject.Normals().List();
    const TAffineVector* tc = texCoords_.List();
    const int* idx = indices.List();
    glBegin(GLMode(Mode()));
    for (int j = 0; j < indices.Count(); ++j) {
        glTexCoord2f(tc[j].x, tc[j].y);
        if (withNormals) glNormal3fv(&n[idx[j]].x);
        glVertex3fv(&v[idx[j]].x);
    }
    glEnd();
}

void TFGVertexNormalTexIndexList::BuildList(const TMeshObject& meshObject, TMeshRenderState&) {
    const TIntegerList& vertexIndices = VertexIndices();
    const int count = vertexIndices.Count();
    if (count == 0) return;
    const TIntegerList& normalIndices = normalIndices_.Count() > 0 ? normalIndices_ : vertexIndices;
    const TIntegerList& texIndices = texCoordIndices_.Count() > 0 ? texCoordIndices_ : vertexIndices;
    VELDT_ASSERT(normalIndices.Count() >= count && texIndices.Count() >= count);
    const TAffineVectorList& vertices = meshObject.Vertices();
    const TAffineVectorList& normals = meshObject.Normals();
    const TAffineVectorList& texCoords = meshObject.TexCoords();
    const bool withNormals = normals.Count() > 0;
    const bool withTexCoords = texCoords.Count() > 0;
    for (int j = 0; j < count; ++j) {
        if (vertexIndices[j] < 0 || vertexIndices[j] >= vertices.Count()) return;
        if (withNormals && (normalIndices[j] < 0 || normalIndices[j] >= normals.Count())) return;
        if (withTexCoords && (texIndices[j] < 0 || texIndices[j] >= texCoords.Count())) return;
    }
    glBegin(GLMode(Mode()));
    for (int j = 0; j < count; ++j) {
        if (withNormals) glNormal3fv(&normals.List()[normalIndices[j]].x);
        if (withTexCoords) {
            const TAffineVector& tc = texCoords.List()[texIndices[j]];
            glTexCoord2f(tc.x, tc.y);
        }
        glVertex3fv(&vertices.List()[vertexIndices[j]].x);
    }
    glEnd();
}

// ---- TMeshObject ----

void TMeshObject::DeclareArrays(TMeshRenderState& state) const {
    const int count = Vertices().Count();
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, Vertices().List());
    // An array is only declared when it covers every vertex, so that no
    // index below the vertex count can read past it.
    if (Normals().Count() > 0 && Normals().Count() >= count) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, 0, Normals().List());
    }
    if (colors_.Count() > 0 && colors_.Count() >= count) {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_FLOAT, 0, colors_.List());
        glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
        glEnable(GL_COLOR_MATERIAL);
    }
    if (texCoords_.Count() > 0 && texCoords_.Count() >= count) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, sizeof(TAffineVector), texCoords_.List());
    }
    if (state.lightmapLibrary && lightMapTexCoords_.Count() > 0 && lightMapTexCoords_.Count() >= count) {
        GLExt().glClientActiveTextureARB(kTexture1);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 0, lightMapTexCoords_.List());
        GLExt().glClientActiveTextureARB(kTexture0);
        lightMapArrayEnabled_ = true;
    }
    arraysDeclared_ = true;
}

void TMeshObject::DisableArrays(TMeshRenderState&) const {
    if (lightMapArrayEnabled_) {
        GLExt().glClientActiveTextureARB(kTexture1);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        GLExt().glClientActiveTextureARB(kTexture0);
        lightMapArrayEnabled_ = false;
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisable(GL_COLOR_MATERIAL);
    arraysDeclared_ = false;
}

void TMeshObject::DrawFaceGroups(TMeshRenderState& state) const {
    if (!state.materialLibrary) {
        for (const auto& group : faceGroups_) DrawGroup(*group, *this, state);
        return;
    }
    TRenderContextInfo& rci = *state.rci;
    if (renderingOptions_ & moroGroupByMaterial) {
        // Every group sharing a material is drawn under one application of it.
        for (const auto& group : faceGroups_) group->renderGroupId = 0;
        std::vector<TFaceGroup*> shared;
        for (const auto& first : faceGroups_) {
            if (first->renderGroupId) continue;
            TGLLibMaterial* material = first->MaterialCache();
            shared.clear();
            for (const auto& group : faceGroups_) {
                if (group->renderGroupId || group->MaterialCache() != material) continue;
                group->renderGroupId = 1;
                shared.push_back(group.get());
                if (!material) break;  // groups without a material are drawn one by one, in order
            }
            if (material) material->Apply(rci);
            do {
                for (TFaceGroup* group : shared) DrawGroup(*group, *this, state);
            } while (material && material->UnApply(rci));
        }
        return;
    }
    for (const auto& group : faceGroups_) {
        TGLLibMaterial* material = group->MaterialCache();
        if (!material) {
            DrawGroup(*group, *this, state);
            continue;
        }
        material->Apply(rci);
        do {
            DrawGroup(*group, *this, state);
        } while (material->UnApply(rci));
    }
}

void TMeshObject::BuildList(TMeshRenderState& state) const {
    const int count = Vertices().Count();
    if (mode_ == mmFaceGroups) {
        DeclareArrays(state);
        try {
            DrawFaceGroups(state);
        } catch (...) {
            DisableArrays(state);
            throw;
        }
        DisableArrays(state);
        return;
    }
    if (count == 0) return;
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, Vertices().List());
    // Each per-vertex list is sent only when it has exactly one entry per vertex.
    if (Normals().Count() == count) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, 0, Normals().List());
    }
    if (texCoords_.Count() == count) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, sizeof(TAffineVector), texCoords_.List());
    }
    if (colors_.Count() == count) {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_FLOAT, 0, colors_.List());
        glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
        glEnable(GL_COLOR_MATERIAL);
    }
    glDrawArrays(mode_ == mmTriangles ? GL_TRIANGLES : GL_TRIANGLE_STRIP, 0, count);
    DisableArrays(state);
}

// ---- TGLBaseMesh ----

void TGLBaseMesh::PrepareMaterialsPass(TGLMaterialLibrary&) {
    for (const auto& item : meshObjects_) {
        if (!item->Visible() || item->Mode() != mmFaceGroups) continue;
        for (const auto& group : item->FaceGroups())
            if (TGLLibMaterial* material = group->MaterialCache()) material->PrepareBuildList();
    }
}

void TGLBaseMesh::DrawMeshObjects(TMeshRenderState& state) {
    for (const auto& item : meshObjects_)
        if (item->Visible()) item->BuildList(state);
}

void TGLBaseMesh::RenderContent(TRenderContextInfo& rci) {
    PrepareDrawnGeometry(rci);
    TMeshRenderState state;
    state.rci = &rci;
    const bool lightMapUnit = lightmapLibrary_ && GLExt().ARB_multitexture;
    if (lightMapUnit) {
        state.lightmapLibrary = lightmapLibrary_;
        GLExt().glActiveTextureARB(kTexture1);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        GLExt().glActiveTextureARB(kTexture0);
    }
    if (useMeshMaterials_ && materialLibrary_) {
        state.materialLibrary = materialLibrary_;
        if (!materialsPrepared_) PrepareMaterials();
        PrepareMaterialsPass(*materialLibrary_);
    }
    GLint frontFace = GL_CCW;
    const bool invert = normalsOrientation_ == mnoInvert;
    if (invert) {
        glGetIntegerv(GL_FRONT_FACE, &frontFace);
        glFrontFace(frontFace == GL_CCW ? GL_CW : GL_CCW);
    }
    const auto restore = [&] {
        if (invert) glFrontFace(static_cast<GLenum>(frontFace));
        if (lightMapUnit) {
            GLExt().glActiveTextureARB(kTexture1);
            glDisable(GL_TEXTURE_2D);
            GLExt().glActiveTextureARB(kTexture0);
        }
    };
    try {
        Material().Apply(rci);
        try {
            do {
                DrawMeshObjects(state);
            } while (Material().UnApply(rci));
        } catch (...) {
            Material().UnApply(rci);
            throw;
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
    RenderChildren(rci);
}

void TGLBaseMesh::DestroyHandles() { TGLSceneObject::DestroyHandles(); }
