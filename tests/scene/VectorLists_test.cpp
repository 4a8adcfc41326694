/*
 * Checks growable lists of vectors, texture points and integers through their public calls. The
 * first test pins the storage address while the count moves within the reserved capacity; the
 * second runs the whole-list arithmetic on small, exactly representable values and then the calls
 * that must throw.
 */
#include <gtest/gtest.h>

#include "base/Exceptions.h"
#include "scene/VectorLists.h"

TEST(VectorLists, StorageStaysInPlaceWithinTheReservedCapacity) {
    TAffineVectorList vertices;
    vertices.SetCapacity(2 * 33 * 33);
    const TAffineVector* storage = vertices.List();
    for (int i = 0; i < 2 * 33 * 33; ++i) vertices.Add(static_cast<float>(i), 0, 0);
    EXPECT_EQ(vertices.List(), storage);
    vertices.SetCount(10);
    // 2000 is still below the 2178 reserved. Element 1999 held 1999 before the shrink, so reading
    // zero there proves that old contents are cleared.
    vertices.SetCount(2000);  // growing again fills with zeros, still in place
    EXPECT_EQ(vertices.List(), storage);
    EXPECT_EQ(vertices[9], AffineVectorMake(9, 0, 0));
    EXPECT_EQ(vertices[1999], AffineVectorMake(0, 0, 0));
}

TEST(VectorLists, WholeListOperations) {
    TAffineVectorList vertices;
    vertices.Add(1, 2, 3);
    vertices.Add(TTexPoint{4, 5});
    EXPECT_EQ(vertices.AddNulls(2), 2);
    vertices.Translate(AffineVectorMake(1, 1, 1));
    vertices.TranslateItem(0, AffineVectorMake(-2, 0, 0));
    // 1 + 1 - 2 gives x = 0; the texture point gets z = 0 before the shift.
    EXPECT_EQ(vertices[0], AffineVectorMake(0, 3, 4));
    EXPECT_EQ(vertices[1], AffineVectorMake(5, 6, 1));
    EXPECT_EQ(vertices[3], AffineVectorMake(1, 1, 1));
    TAffineVector min, max;
    vertices.GetExtents(min, max);
    // Each component is taken separately, so no single vertex need equal a corner.
    EXPECT_EQ(min, AffineVectorMake(0, 1, 1));
    EXPECT_EQ(max, AffineVectorMake(5, 6, 4));

    TTexPointList texCoords;
    texCoords.Add(2, 3);
    texCoords.ScaleAndTranslate(TTexPoint{0.5f, -0.25f}, TTexPoint{1, 1});
    // 2 * 0.5 + 1 = 2 and 3 * -0.25 + 1 = 0.25.
    EXPECT_EQ(texCoords[0], (TTexPoint{2, 0.25f}));

    TAffineVectorList a, b, blended;
    a.Add(0, 0, 0);
    b.Add(2, 4, 8);
    blended.Lerp(a, b, 0.25f);
    EXPECT_EQ(blended[0], AffineVectorMake(0.5f, 1, 2));
    b.Add(1, 1, 1);
    // One entry against two: lists of unequal length are refused.
    EXPECT_THROW(blended.Lerp(a, b, 0.5f), Exception);

    TIntegerList indices;
    EXPECT_EQ(indices.Add(7, 8, 9), 0);
    EXPECT_EQ(indices.Count(), 3);
    EXPECT_THROW(indices[3], Exception);
    EXPECT_THROW(indices.Items(-1), Exception);
    EXPECT_THROW(indices.SetCount(-1), Exception);
}
