# iploc_scratch_dir: the scratch directories of the tests, the benchmarks and the fuzz targets
# (tests/support/scratch_dir.h). Defined here rather than in tests/ because the benchmarks and
# the fuzz targets are built without the tests too; its include root holds that one header.
add_library(iploc_scratch_dir STATIC ${PROJECT_SOURCE_DIR}/tests/support/scratch_dir.cpp)
set(_iploc_scratch_root ${PROJECT_BINARY_DIR}/include/iploc_scratch_dir)
file(MAKE_DIRECTORY ${_iploc_scratch_root}/tests/support)
file(CREATE_LINK ${PROJECT_SOURCE_DIR}/tests/support/scratch_dir.h
    ${_iploc_scratch_root}/tests/support/scratch_dir.h SYMBOLIC)
target_include_directories(iploc_scratch_dir PUBLIC ${_iploc_scratch_root})
target_link_libraries(iploc_scratch_dir PRIVATE iploc_options)
