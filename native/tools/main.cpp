// moxel-assetgen <front-end dir> <out.cpp>: builds the embedded asset table at build time.
#include <exception>
#include <iostream>
#include <string>

#include "asset_table.h"
#include "asset_walk.h"
#include "brotli_encode.h"
#include "table_emitter.h"
#include "tool_files.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: moxel-assetgen <front-end dir> <out.cpp>\n";
    return 2;
  }
  try {
    auto table = assetgen::AssetTable::build(assetgen::read_front_end(argv[1]), assetgen::kBrotliQuality);
    const std::string source = assetgen::emit_table_source(*table);
    assetgen::write_file_replacing(argv[2], source);
  } catch (const std::exception& e) {
    std::cerr << "moxel-assetgen: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
