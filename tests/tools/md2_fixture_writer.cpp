// Writes the small MD2 model of tests/support/MD2Writer to the file named on
// the command line, for the script tests of the model tools.

#include <fstream>
#include <iostream>

#include "MD2Writer.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: md2_fixture_writer OUT.md2\n";
        return 2;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << MakeMD2(SmallMD2({"stand01", "stand02", "run1"}));
    return out ? 0 : 1;
}
