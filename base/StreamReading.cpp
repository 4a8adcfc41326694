/*
 * Turns any short read into EReadError; a count of zero leaves the stream untouched.
 */
#include "base/StreamReading.h"

void ReadBuffer(std::istream& stream, void* buffer, std::size_t count) {
    if (count == 0) return;
    stream.read(static_cast<char*>(buffer), static_cast<std::streamsize>(count));
    if (static_cast<std::size_t>(stream.gcount()) != count) throw EReadError();
}
