#pragma once
// The plain records of a 3DS file: the decoded data of single chunks, and the
// mesh and material records built from them (Utils3DS), plus the reader's
// error class and its messages.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/Exceptions.h"
#include "base/VectorGeometry.h"

// Malformed 3DS content.
class E3DSError : public EInvalidData {
public:
    explicit E3DSError(const std::string& message) : EInvalidData(message) {}
};

// The messages of E3DSError. The two-line messages have a carriage return
// between their lines.
namespace Messages3DS {
inline constexpr const char* kNoMemory = "Not enough memory to complete operation.";
inline constexpr const char* kInvalidChunk =
    "An invalid Chunk structure was encountered while reading\r"
    "the database. Usually caused by a corrupt database or file.";
inline constexpr const char* kDatabaseNotCreated = "The database passed as an argument has not be created yet.";
inline constexpr const char* kWrongDatabase =
    "The database passed as an argument is the wrong kind of\r"
    "database for this function.";
inline constexpr const char* kNameTypeMismatch =
    "The Name passed to the functions exists but is not the type of object asked for.\r"
    "For example asking for a mesh object with the GetCameraByName3DS function.";
// "Invalid index %d."
std::string InvalidIndex(int index);
}  // namespace Messages3DS

// Raises E3DSError with the invalid-chunk message.
[[noreturn]] void RaiseInvalidChunk3DS();

// ---- decoded chunk data ----

struct TColorF3DS {
    float r = 0, g = 0, b = 0;
};

struct TColor243DS {
    std::uint8_t r = 0, g = 0, b = 0;
};

struct TFace3DS {
    std::uint16_t v1 = 0, v2 = 0, v3 = 0, flag = 0;
};

struct TTexVert3DS {
    float u = 0, v = 0;
};

// A face material group (0x4130): a material name and indices into the faces.
struct TObjMat3DS {
    std::string name;
    std::vector<std::uint16_t> faces;
};

struct TMapParams3DS {
    std::int16_t mapType = 0;
    float tileX = 1, tileY = 1;
    TAffineVector center{};
    float scale = 1;
    std::array<float, 12> matrix{};
    float planarWidth = 1, planarHeight = 1, cylinderHeight = 1;
};

struct TBoxMap3DS {
    std::array<std::string, 6> names;
};

struct TAutoReflection3DS {
    std::uint8_t firstFrame = 0, flags = 0;
    std::int16_t size = 0;
    std::int32_t frameStep = 0, unused = 0;
};

struct TKFNodeHeader3DS {
    std::string name;
    std::uint16_t flags1 = 0, flags2 = 0;
    std::int16_t parentIndex = 0;
};

using TLocalAxes3DS = std::array<float, 12>;
using TRawData3DS = std::vector<std::uint8_t>;

// The data record of one chunk, by tag:
//   colours 0x0010/0x0013 TColorF3DS, 0x0011/0x0012 and map tints TColor243DS;
//   0x0030, 0xA100, 0xA252 int16; 0x0031, 0xA087 and the map floats float;
//   0xA351, 0xB030 uint16; 0x4165 uint8; names std::string; 0x4110 vertices;
//   0x4111 vertex flags; 0x4120 faces; 0x4130 TObjMat3DS; 0x4140 mapping
//   coordinates; 0x4150 smoothing masks; 0x4160 local axes; 0x4170 mapping
//   parameters; 0x4190 box map; 0xA310 automatic reflection; 0xB010 node
//   header; every other tag with content: raw bytes.
using TChunkData3DS =
    std::variant<std::monostate, TColorF3DS, TColor243DS, std::int16_t, std::uint16_t, float, std::uint8_t, std::string,
                 std::vector<TAffineVector>, std::vector<std::uint16_t>, std::vector<TFace3DS>, TObjMat3DS,
                 std::vector<std::uint32_t>, TLocalAxes3DS, TMapParams3DS, std::vector<TTexVert3DS>, TBoxMap3DS,
                 TAutoReflection3DS, TKFNodeHeader3DS, TRawData3DS>;

// ---- records ----

// One triangle mesh.
struct TMesh3DS {
    std::string name;
    bool isHidden = false, isVisLofter = false, isMatte = false, isNoCast = false, isFast = false, isNoRcvShad = false,
         isFrozen = false;
    std::vector<TAffineVector> vertexArray;
    std::vector<std::uint16_t> vertexFlagArray;
    std::vector<TTexVert3DS> textArray;
    bool useMapInfo = false;
    TMapParams3DS mapInfo;
    TLocalAxes3DS locMatrix{};
    std::vector<TFace3DS> faceArray;
    std::vector<std::uint32_t> smoothArray;  // one mask per face, or empty
    bool useBoxMap = false;
    TBoxMap3DS boxMap;
    std::uint8_t meshColor = 0;
    std::vector<TObjMat3DS> matArray;
    bool useProc = false;
    std::string procName;
    TRawData3DS procData;

    std::uint16_t NVertices() const { return static_cast<std::uint16_t>(vertexArray.size()); }
    std::uint16_t NFaces() const { return static_cast<std::uint16_t>(faceArray.size()); }
};

// A texture map of a material.
struct TBitmap3DS {
    std::string name;
    float percent = 0;
    std::uint8_t tiling = 0;
    bool ignoreAlpha = false;
    bool filter = false;  // false: pyramidal, true: summed area
    float blur = 0;
    bool mirror = false, negative = false;
    float uScale = 1, vScale = 1, uOffset = 0, vOffset = 0, rotation = 0;
    std::uint8_t source = 0;  // tint kind
    TColorF3DS tint1{}, tint2{1, 1, 1};
    TColorF3DS redTint{1, 0, 0}, greenTint{0, 1, 0}, blueTint{0, 0, 1};
};

struct TMapSet3DS {
    TBitmap3DS map, mask;
};

struct TAutoReflectionParams3DS {
    bool use = false;
    bool firstFrame = false, flat = false;
    std::int32_t size = 100, nthFrame = 1;
};

// One material.
struct TMaterial3DS {
    std::string name;
    TColorF3DS ambient, diffuse, specular;
    float shininess = 0, shinStrength = 0, blur = 0, transparency = 0, transFalloff = 0, selfIllumPct = 0;
    float wireSize = 1;
    std::int16_t shading = 3;
    bool useSelfIllum = false, twoSided = false, additive = false, faceMap = false, soften = false, wireAbs = false,
         useFall = false, useBlur = false;
    TMapSet3DS texture, texture2, specMap, opacMap, bumpMap, shinMap, selfIllumMap, reflectMap;
    TAutoReflectionParams3DS autoReflection;
    std::vector<std::pair<std::uint16_t, TRawData3DS>> rawMapData;  // (tag, bytes)
};
