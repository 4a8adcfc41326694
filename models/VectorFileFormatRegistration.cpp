// The readers of this system, registered in one place so that they are
// present however the library is linked (a reader's own static initialiser
// would be dropped by the linker when nothing else refers to its unit).

#include "models/GLFile3DS.h"
#include "models/GLFileGLTF.h"
#include "models/GLFileMD2.h"
#include "models/GLFileSGM.h"
#include "models/GLVectorFileObjects.h"

void RegisterStandardVectorFileFormats(TVectorFileFormatsList& list) {
    list.Add("sgm", "Scene Graph Mesh", 0, TGLSGMVectorFile::StaticClass());
    list.Add("md2", "Quake II model files", 0, TGLMD2VectorFile::StaticClass());
    list.Add("3ds", "3D Studio files", 0, TGL3DSVectorFile::StaticClass());
    list.Add("prj", "3D Studio project files", 0, TGL3DSVectorFile::StaticClass());
    list.Add("glb", "glTF 2.0 binary files", 0, TGLGLTFVectorFile::StaticClass());
    list.Add("gltf", "glTF 2.0 files", 0, TGLGLTFVectorFile::StaticClass());
}
