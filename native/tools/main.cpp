// moxel-assetgen <front-end dir> <out.cpp>: builds the embedded asset table at build time.
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "asset_table.h"
#include "asset_walk.h"
#include "brotli_encode.h"
#include "table_emitter.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: moxel-assetgen <front-end dir> <out.cpp>\n";
    return 2;
  }
  try {
    auto table = assetgen::AssetTable::build(assetgen::read_front_end(argv[1]), assetgen::kBrotliQuality);
    const std::string source = assetgen::emit_table_source(*table);
    // Written beside the target and renamed, so a failed run never leaves half a table behind.
    const std::string temp = std::string(argv[2]) + ".tmp";
    {
      std::ofstream out(temp, std::ios::binary | std::ios::trunc);
      out << source;
      if (!out.flush()) throw std::runtime_error(std::string("cannot write ") + temp);
    }
    std::filesystem::rename(temp, argv[2]);
  } catch (const std::exception& e) {
    std::cerr << "moxel-assetgen: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
