#pragma once
// The ground texture of the landscape: sand and dry earth with a little
// sparse grass, generated from periodic noise so that it tiles seamlessly.

#include "tools/assets/DataFile.h"
#include "tools/assets/RgbImage.h"

inline constexpr const char* kGroundTextureFileName = "nature073-Terre+Herbe.jpg";
inline constexpr int kGroundTextureSize = 512;
inline constexpr int kGroundTextureQuality = 90;

struct GroundColour {
    double Red;
    double Green;
    double Blue;  // each 0 to 255
};

// The colour of the ground pattern at (u, v); the pattern repeats with
// period 1 along both axes.
GroundColour SampleGround(double u, double v);

// The pattern over one period as a size x size picture: pixel (x, y) shows
// the ground at (x / size, y / size).
RgbImage MakeGroundTexture(int size);

// "nature073-Terre+Herbe.jpg": the 512 x 512 texture as a JPEG file.
DataFile GroundTextureFile();
