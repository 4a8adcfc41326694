#pragma once
// A mesh object posed by its model's skeleton: the vertices and normals of
// one glTF primitive as the file holds them (in its mesh's own space), its
// morph targets, and the joints and weights of its skin. ApplyPose writes the
// posed vertices and normals, in the model's axes, into Vertices and Normals,
// which are what is drawn.

#include <vector>

#include "models/GLVectorFileObjects.h"

class TSkeletonMeshObject : public TMeshObject {
public:
    using TMeshObject::TMeshObject;
    const char* ClassName() const override { return "TSkeletonMeshObject"; }

    struct TMorphTarget {
        std::vector<TAffineVector> Positions;  // displacements, one per vertex
        std::vector<TAffineVector> Normals;    // empty or one per vertex
    };

    // The node the mesh hangs under and the skin that moves it (-1 for none).
    int Node = 0;
    int Skin = -1;
    std::vector<TAffineVector> BasePositions;
    std::vector<TAffineVector> BaseNormals;
    std::vector<TMorphTarget> Targets;
    // InfluencesPerVertex joints (indices into the skin's joints) and their
    // weights per vertex, the weights summing to 1 (all 0 for a vertex that
    // no joint moves: it stays where it is).
    int InfluencesPerVertex = 0;
    std::vector<int> Joints;
    std::vector<float> JointWeights;

    // Morphs by the node's weights, then skins by the joints' matrices (or
    // places by the node's matrix); normals follow and are made unit length.
    void ApplyPose(const TSkeleton& skeleton, const TSkeletonPose& pose);

private:
    std::vector<TAffineVector> morphedPositions_;
    std::vector<TAffineVector> morphedNormals_;
};

// Applies the pose to every skeleton mesh object of the list.
void ApplySkeletonPose(TMeshObjectList& meshObjects, const TSkeleton& skeleton, const TSkeletonPose& pose);
