/*
 * Gathers the generators' data files into one list and passes finished bytes on to the atomic file
 * writer.
 */
#include "tools/assets/DataFile.h"

#include "base/FileWriting.h"
#include "tools/assets/CharacterFiles.h"
#include "tools/assets/GroundTexture.h"
#include "tools/assets/Mushroom.h"

const std::vector<DataFile>& AllDataFiles() {
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const std::vector<DataFile> files = {
        GroundTextureFile(), MushroomFile(),   CharacterModelFile(), CharacterSkinFile(),
        WeaponModelFile(),   WeaponSkinFile(), AnimationListFile(),
    };
    return files;
}

void WriteDataFile(const std::filesystem::path& folder, const std::string& fileName,
                   const std::vector<uint8_t>& bytes) {
    WriteFileAtomically(folder / fileName, bytes);
}
