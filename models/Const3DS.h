/*
 * Defines only constants, grouped by the part of the file in which the tags occur. A tag
 * identifies a chunk's contents, and the chunk's size lets a reader step over tags it does not
 * handle.
 */
#pragma once
// Chunk tags of 3D Studio files (.3ds mesh files, .prj project files and
// .mli material libraries). Each chunk starts with a 16-bit tag and a 32-bit
// size that includes its 6-byte header.

#include <cstdint>

namespace Tag3DS {

// File kinds (the top chunk).
inline constexpr std::uint16_t M3DMAGIC = 0x4D4D;
// Top chunk of a material library, where M3DMAGIC opens a mesh file and CMAGIC a project file.
inline constexpr std::uint16_t MLIBMAGIC = 0x3DAA;
inline constexpr std::uint16_t CMAGIC = 0xC23D;

// Colours and percentages.
inline constexpr std::uint16_t COLOR_F = 0x0010;
// Three bytes for red, green and blue, where COLOR_F has three 32-bit floats. Colour chunks such
// as MAT_DIFFUSE wrap one of these forms, so a reader has to look at the inner tag before reading
// values.
inline constexpr std::uint16_t COLOR_24 = 0x0011;
inline constexpr std::uint16_t LIN_COLOR_24 = 0x0012;
inline constexpr std::uint16_t LIN_COLOR_F = 0x0013;
// A 16-bit whole number from 0 to 100; FLOAT_PERCENTAGE holds a 32-bit float instead.
inline constexpr std::uint16_t INT_PERCENTAGE = 0x0030;
inline constexpr std::uint16_t FLOAT_PERCENTAGE = 0x0031;

// Mesh data and named objects.
inline constexpr std::uint16_t MDATA = 0x3D3D;
// Starts with a zero-terminated name, which must be read before the chunks nested after it can be
// found.
inline constexpr std::uint16_t NAMED_OBJECT = 0x4000;
// A flag without data: the chunk's presence is the value, so its size is just the 6 bytes of the
// header.
inline constexpr std::uint16_t OBJ_HIDDEN = 0x4010;
inline constexpr std::uint16_t OBJ_VIS_LOFTER = 0x4011;
inline constexpr std::uint16_t OBJ_DOESNT_CAST = 0x4012;
inline constexpr std::uint16_t OBJ_MATTE = 0x4013;
inline constexpr std::uint16_t OBJ_FAST = 0x4014;
inline constexpr std::uint16_t OBJ_PROCEDURAL = 0x4015;
inline constexpr std::uint16_t OBJ_FROZEN = 0x4016;
inline constexpr std::uint16_t OBJ_DONT_RCVSHADOW = 0x4017;
inline constexpr std::uint16_t N_TRI_OBJECT = 0x4100;
// A 16-bit count, then three floats per vertex, which limits a mesh to 65535 vertices. Three
// vertices take 6 + 2 + 3 * 12 = 44 bytes.
inline constexpr std::uint16_t POINT_ARRAY = 0x4110;
inline constexpr std::uint16_t POINT_FLAG_ARRAY = 0x4111;
// A 16-bit count, then four 16-bit words per face: three vertex indexes and a flag word.
// MSH_MAT_GROUP and SMOOTH_GROUP are nested after the faces, so two faces put the first nested
// chunk at 6 + 2 + 2 * 8 = 24 bytes from the start.
inline constexpr std::uint16_t FACE_ARRAY = 0x4120;
// Names a material and lists the faces that use it; the name is matched against MAT_NAME.
inline constexpr std::uint16_t MSH_MAT_GROUP = 0x4130;
// A 16-bit count, then two floats, u and v, per vertex.
inline constexpr std::uint16_t TEX_VERTS = 0x4140;
// One 32-bit mask per face with no count of its own, so the face count must already be known from
// the enclosing FACE_ARRAY.
inline constexpr std::uint16_t SMOOTH_GROUP = 0x4150;
// Twelve floats: three axis vectors followed by the origin.
inline constexpr std::uint16_t MESH_MATRIX = 0x4160;
inline constexpr std::uint16_t MESH_COLOR = 0x4165;
inline constexpr std::uint16_t MESH_TEXTURE_INFO = 0x4170;
inline constexpr std::uint16_t PROC_NAME = 0x4181;
inline constexpr std::uint16_t PROC_DATA = 0x4182;
inline constexpr std::uint16_t MSH_BOXMAP = 0x4190;
inline constexpr std::uint16_t N_DIRECT_LIGHT = 0x4600;

// Extra data.
inline constexpr std::uint16_t XDATA_SECTION = 0x8000;
inline constexpr std::uint16_t XDATA_ENTRY = 0x8001;
inline constexpr std::uint16_t XDATA_FIRST = 0x8002;
inline constexpr std::uint16_t XDATA_LAST = 0x800F;
inline constexpr std::uint16_t PARENT_NAME = 0x80F0;

// Materials.
inline constexpr std::uint16_t MAT_ENTRY = 0xAFFF;
inline constexpr std::uint16_t MAT_NAME = 0xA000;
inline constexpr std::uint16_t MAT_AMBIENT = 0xA010;
inline constexpr std::uint16_t MAT_DIFFUSE = 0xA020;
inline constexpr std::uint16_t MAT_SPECULAR = 0xA030;
inline constexpr std::uint16_t MAT_SHININESS = 0xA040;
inline constexpr std::uint16_t MAT_SHIN2PCT = 0xA041;
inline constexpr std::uint16_t MAT_SHIN3PCT = 0xA042;
inline constexpr std::uint16_t MAT_TRANSPARENCY = 0xA050;
inline constexpr std::uint16_t MAT_XPFALL = 0xA052;
inline constexpr std::uint16_t MAT_REFBLUR = 0xA053;
// The constants are not in ascending order here, 0xA081 before 0xA080, so nothing may rely on
// their order in this list.
inline constexpr std::uint16_t MAT_TWO_SIDE = 0xA081;
inline constexpr std::uint16_t MAT_SELF_ILLUM = 0xA080;
inline constexpr std::uint16_t MAT_DECAL = 0xA082;
inline constexpr std::uint16_t MAT_ADDITIVE = 0xA083;
inline constexpr std::uint16_t MAT_SELF_ILPCT = 0xA084;
inline constexpr std::uint16_t MAT_WIRE = 0xA085;
inline constexpr std::uint16_t MAT_WIRESIZE = 0xA087;
inline constexpr std::uint16_t MAT_FACEMAP = 0xA088;
inline constexpr std::uint16_t MAT_XPFALLIN = 0xA08A;
inline constexpr std::uint16_t MAT_PHONGSOFT = 0xA08C;
inline constexpr std::uint16_t MAT_WIREABS = 0xA08E;
inline constexpr std::uint16_t MAT_SHADING = 0xA100;
// Each map chunk such as this one nests its own MAT_MAPNAME and MAT_MAP_ chunks, so those tags
// belong to the map that encloses them.
inline constexpr std::uint16_t MAT_TEXMAP = 0xA200;
inline constexpr std::uint16_t MAT_SPECMAP = 0xA204;
inline constexpr std::uint16_t MAT_OPACMAP = 0xA210;
inline constexpr std::uint16_t MAT_REFLMAP = 0xA220;
inline constexpr std::uint16_t MAT_BUMPMAP = 0xA230;
inline constexpr std::uint16_t MAT_USE_XPFALL = 0xA240;
inline constexpr std::uint16_t MAT_USE_REFBLUR = 0xA250;
inline constexpr std::uint16_t MAT_BUMP_PERCENT = 0xA252;
inline constexpr std::uint16_t MAT_MAPNAME = 0xA300;
inline constexpr std::uint16_t MAT_ACUBIC = 0xA310;
inline constexpr std::uint16_t MAT_TEX2MAP = 0xA33A;
inline constexpr std::uint16_t MAT_SHINMAP = 0xA33C;
inline constexpr std::uint16_t MAT_SELFIMAP = 0xA33D;
inline constexpr std::uint16_t MAT_TEXMASK = 0xA33E;
inline constexpr std::uint16_t MAT_TEX2MASK = 0xA340;
inline constexpr std::uint16_t MAT_OPACMASK = 0xA342;
inline constexpr std::uint16_t MAT_BUMPMASK = 0xA344;
inline constexpr std::uint16_t MAT_SHINMASK = 0xA346;
inline constexpr std::uint16_t MAT_SPECMASK = 0xA348;
inline constexpr std::uint16_t MAT_SELFIMASK = 0xA34A;
inline constexpr std::uint16_t MAT_REFLMASK = 0xA34C;
inline constexpr std::uint16_t MAT_MAP_TILING = 0xA351;
inline constexpr std::uint16_t MAT_MAP_TEXBLUR = 0xA353;
inline constexpr std::uint16_t MAT_MAP_USCALE = 0xA354;
inline constexpr std::uint16_t MAT_MAP_VSCALE = 0xA356;
inline constexpr std::uint16_t MAT_MAP_UOFFSET = 0xA358;
inline constexpr std::uint16_t MAT_MAP_VOFFSET = 0xA35A;
inline constexpr std::uint16_t MAT_MAP_ANG = 0xA35C;
inline constexpr std::uint16_t MAT_MAP_COL1 = 0xA360;
inline constexpr std::uint16_t MAT_MAP_COL2 = 0xA362;
inline constexpr std::uint16_t MAT_MAP_RCOL = 0xA364;
inline constexpr std::uint16_t MAT_MAP_GCOL = 0xA366;
inline constexpr std::uint16_t MAT_MAP_BCOL = 0xA368;

// Keyframer.
inline constexpr std::uint16_t KFDATA = 0xB000;
inline constexpr std::uint16_t AMBIENT_NODE_TAG = 0xB001;
inline constexpr std::uint16_t OBJECT_NODE_TAG = 0xB002;
inline constexpr std::uint16_t CAMERA_NODE_TAG = 0xB003;
inline constexpr std::uint16_t TARGET_NODE_TAG = 0xB004;
inline constexpr std::uint16_t LIGHT_NODE_TAG = 0xB005;
inline constexpr std::uint16_t L_TARGET_NODE_TAG = 0xB006;
inline constexpr std::uint16_t SPOTLIGHT_NODE_TAG = 0xB007;
// Holds the name of the object the node animates, flag words and the parent's 16-bit number, where
// 65535 means no parent.
inline constexpr std::uint16_t NODE_HDR = 0xB010;
inline constexpr std::uint16_t INSTANCE_NAME = 0xB011;
inline constexpr std::uint16_t NODE_ID = 0xB030;

}  // namespace Tag3DS
