#pragma once
// Pictures read from files, shared: every texture that loads the same file
// (the same file on disk, however it is named) holds the same pixels, decoded
// once and charged once on the picture budget (PictureBudget.h) while any
// texture holds them.

#include <functional>
#include <memory>
#include <string>

#include "scene/Bitmap24.h"

// Loads the data file's picture (looked for as LocateDataFile does) as a
// 24-bit bitmap, or shares the one already loaded from that file. A picture
// that does not fit in the picture memory left is decoded smaller where its
// format allows, which the picture notice handler is told, or refused with
// ETextureError naming the file.
std::shared_ptr<TBitmap24> LoadSharedPicture(const std::string& fileName);

// Where notes on the pictures loaded go (a picture scaled down to fit); by
// default standard error. The text is printable (PrintableText).
void SetPictureNoticeHandler(std::function<void(const std::string&)> handler);
