// Writes small model files for the script tests of the model tools:
//   model_fixture_writer OUT.md2 [FRAME_NAME ...]  the small MD2 model of
//       tests/support/MD2Writer (frames stand01, stand02, run1 unless named)
//   model_fixture_writer OUT.3ds OBJECT_NAME       a cube mesh of that name
//   model_fixture_writer OUT.aaf ANIMATION_NAME    an animation list of one line
// Names are taken as bytes, so that a test can give names that are not UTF-8.

#include <algorithm>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "Chunk3DS.h"
#include "MD2Writer.h"

namespace {

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string out = argc >= 2 ? argv[1] : "";
    const std::vector<std::string> names(argv + std::min(argc, 2), argv + argc);
    std::string bytes;
    if (EndsWith(out, ".md2")) {
        bytes = MakeMD2(SmallMD2(names.empty() ? std::vector<std::string>{"stand01", "stand02", "run1"} : names));
    } else if (EndsWith(out, ".3ds") && names.size() == 1) {
        bytes = File3DSOf({NamedMesh3DS(names[0], {VertexList3DS(CubeVertices3DS()), FaceList3DS(CubeFaces3DS())})})
                    .Bytes();
    } else if (EndsWith(out, ".aaf") && names.size() == 1) {
        bytes = "AAF\r\n1\r\n" + names[0] + ",0,1\r\n";
    } else {
        std::cerr << "usage: model_fixture_writer OUT.md2 [FRAME_NAME ...] | OUT.3ds OBJECT_NAME | OUT.aaf NAME\n";
        return 2;
    }
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    file << bytes;
    return file ? 0 : 1;
}
