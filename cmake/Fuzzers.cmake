# libFuzzer targets, one per reader of outside files; each lives in a fuzz/
# folder beside the reader it exercises. Built only with -DVELDT_FUZZ=ON and
# clang; scripts/fuzz.sh builds and runs them.
function(veldt_add_fuzzer name source)
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE ${ARGN})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()

veldt_add_fuzzer(jpeg_fuzz ${PROJECT_SOURCE_DIR}/scene/fuzz/jpeg_fuzz.cpp scene)
veldt_add_fuzzer(pcx_fuzz ${PROJECT_SOURCE_DIR}/scene/fuzz/pcx_fuzz.cpp scene)
veldt_add_fuzzer(picture_fuzz ${PROJECT_SOURCE_DIR}/scene/fuzz/picture_fuzz.cpp scene)
veldt_add_fuzzer(md2_fuzz ${PROJECT_SOURCE_DIR}/models/fuzz/md2_fuzz.cpp models)
veldt_add_fuzzer(sgm_fuzz ${PROJECT_SOURCE_DIR}/models/fuzz/sgm_fuzz.cpp models)
veldt_add_fuzzer(aaf_fuzz ${PROJECT_SOURCE_DIR}/animation/fuzz/aaf_fuzz.cpp animation)
veldt_add_fuzzer(md2_actor_fuzz ${PROJECT_SOURCE_DIR}/animation/fuzz/md2_actor_fuzz.cpp animation)
veldt_add_fuzzer(3ds_fuzz ${PROJECT_SOURCE_DIR}/models/fuzz/3ds_fuzz.cpp models)
veldt_add_fuzzer(heightmap_fuzz ${PROJECT_SOURCE_DIR}/landscape/fuzz/heightmap_fuzz.cpp landscape)
veldt_add_fuzzer(glb_fuzz ${PROJECT_SOURCE_DIR}/models/fuzz/glb_fuzz.cpp animation)
veldt_add_fuzzer(gltf_fuzz ${PROJECT_SOURCE_DIR}/models/fuzz/gltf_fuzz.cpp animation)
veldt_add_fuzzer(primer_fuzz ${PROJECT_SOURCE_DIR}/tools/landscape_tool/fuzz/primer_fuzz.cpp veldt_landscape_tool)

# Cuts MD2 models to a few frames for the MD2 targets' seeds (scripts/fuzz_corpus.sh).
add_executable(md2-seeds ${PROJECT_SOURCE_DIR}/models/fuzz/md2_seeds.cpp)
target_link_libraries(md2-seeds PRIVATE models)
