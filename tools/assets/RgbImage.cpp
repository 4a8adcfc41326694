/*
 * Makes a black picture once both sides are known to be in range.
 */
#include "tools/assets/RgbImage.h"

#include "base/Exceptions.h"

#include <string>

RgbImage::RgbImage(int width, int height) : Width(width), Height(height) {
    if (width < 1 || height < 1 || width > 65535 || height > 65535)
        throw Exception("Invalid picture size " + std::to_string(width) + " x " + std::to_string(height) +
                        ": each side must be 1 to 65535 pixels");
    // Widened before multiplying, as 65535 x 65535 x 3 would overflow an int.
    Pixels.assign(static_cast<size_t>(width) * height * 3, 0);
}
