#pragma once
// libpng reading from bytes in memory, shared by the picture decoder and the
// heightmap reader: errors jump back to the caller's setjmp with the message
// kept in the source; warnings (an odd ancillary chunk, a colour profile
// libpng does not like) are ignored, as libpng itself decides what it can
// read past.

#include <cstddef>
#include <cstdint>

#include <png.h>

struct PNGSource {
    const uint8_t* data;
    std::size_t size;
    std::size_t position;
    char message[160];
};

// For png_create_read_struct, with the source as its error pointer.
[[noreturn]] void PNGErrorExit(png_structp png, png_const_charp text);
void PNGIgnoreWarning(png_structp, png_const_charp);
// For png_set_read_fn, with the source as its I/O pointer.
void PNGReadFromMemory(png_structp png, png_bytep out, png_size_t length);
