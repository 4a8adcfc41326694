// The registry of readers by file extension.

#include <gtest/gtest.h>

#include "models/GLFileMD2.h"
#include "models/GLFileSGM.h"
#include "models/GLVectorFileObjects.h"

// Fixes the first two places of the registry, sgm and then md2. The count is only required to be
// at least 2, so further formats may follow them.
TEST(VectorFileFormats, TheSystemsReadersAreRegisteredInOrderOnFirstUse) {
    const TVectorFileFormatsList& formats = VectorFileFormats();
    // An ASSERT, because the checks below read items 0 and 1.
    ASSERT_GE(formats.Count(), 2);
    EXPECT_EQ(formats.Items(0).Extension, "sgm");
    EXPECT_EQ(formats.Items(0).Description, "Scene Graph Mesh");
    // Classes are compared by address, so StaticClass() has to return the same object on each
    // call.
    EXPECT_EQ(formats.Items(0).VectorFileClass, &TGLSGMVectorFile::StaticClass());
    EXPECT_EQ(formats.Items(1).Extension, "md2");
    EXPECT_EQ(formats.Items(1).Description, "Quake II model files");
    EXPECT_EQ(formats.Items(1).VectorFileClass, &TGLMD2VectorFile::StaticClass());
    EXPECT_EQ(formats.Items(1).DescIndex, 0);
    EXPECT_EQ(TGLMD2VectorFile::StaticClass().Capabilities, dfcRead);
    EXPECT_EQ(TGLSGMVectorFile::StaticClass().Capabilities, dfcRead | dfcWrite);
}

// Runs each name through FormatForFileName, which returns a reference to the class or throws
// EInvalidVectorFile.
TEST(VectorFileFormats, FormatForFileNameLooksUpTheLastExtensionIgnoringCase) {
    struct Case {
        const char* fileName;
        const TVectorFileClass* expected;  // null: EInvalidVectorFile
        const char* message;
    };
    const TVectorFileClass* md2 = &TGLMD2VectorFile::StaticClass();
    const TVectorFileClass* sgm = &TGLSGMVectorFile::StaticClass();
    // Only the part after the last dot counts, so archive.tar.Sgm is an sgm file. An unknown
    // extension is quoted in the letter case it was given in, as MD2X shows.
    const Case cases[] = {
        {"waste.md2", md2, nullptr},
        {"models/Waste.MD2", md2, nullptr},
        {"c:\\data\\archive.tar.Sgm", sgm, nullptr},
        {"model.xyz", nullptr, "Unknown file extension (xyz)"},
        {"model.MD2X", nullptr, "Unknown file extension (MD2X)"},
        {"model", nullptr,
         "\"model\": the file name has no extension, and the extension tells the model's format (.sgm, .md2, .3ds, "
         ".prj, .glb, .gltf)"},
        {"data.v2/model", nullptr,
         "\"data.v2/model\": the file name has no extension, and the extension tells the model's format (.sgm, .md2, .3ds, "
         ".prj, .glb, .gltf)"},  // the dot is in a folder's name
        {"model.", nullptr,
         "\"model.\": the file name has no extension, and the extension tells the model's format (.sgm, .md2, .3ds, "
         ".prj, .glb, .gltf)"},
    };
    for (const Case& c : cases) {
        if (c.expected) {
            EXPECT_EQ(&FormatForFileName(c.fileName), c.expected) << c.fileName;
            continue;
        }
        try {
            FormatForFileName(c.fileName);
            // Reached only when nothing was thrown. An exception of another type is not caught
            // below and fails the test as well.
            ADD_FAILURE() << c.fileName << " was accepted";
        } catch (const EInvalidVectorFile& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // FindExtension takes the bare extension without a dot, and answers an unknown one with null
    // where FormatForFileName throws.
    EXPECT_EQ(FindExtension("MD2"), md2);
    EXPECT_EQ(FindExtension("obj"), nullptr);
}

TEST(VectorFileFormats, ALaterRegistrationOfAnExtensionWins) {
    // A list of its own, so these two entries do not reach the shared registry.
    TVectorFileFormatsList list;
    list.Add("MOD", "first", 0, TGLMD2VectorFile::StaticClass());
    list.Add("mod", "second", 0, TGLSGMVectorFile::StaticClass());
    EXPECT_EQ(list.Items(0).Extension, "mod") << "stored in lower case";
    // MOD, mod and Mod are one extension to the list, and the lookup gives the class that was
    // added second.
    EXPECT_EQ(list.FindExt("Mod"), &TGLSGMVectorFile::StaticClass());

    // Through the process-wide registry too (this test program only).
    AddVectorFileFormat("3DS", "3D Studio files", TGLSGMVectorFile::StaticClass());
    EXPECT_EQ(&FormatForFileName("mushroom.3DS"), &TGLSGMVectorFile::StaticClass());
}
