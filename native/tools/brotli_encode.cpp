/*
 * Compresses a whole buffer in one call, into a string sized beforehand for the worst case.
 */
#include "brotli_encode.h"

#include <brotli/encode.h>

#include <stdexcept>

namespace assetgen {

std::string brotli_encode(std::string_view bytes, int quality) {
  std::size_t size = BrotliEncoderMaxCompressedSize(bytes.size());
  if (size == 0) throw std::runtime_error("file too large to compress");
  std::string out(size, '\0');
  // `size` goes in as the capacity of `out` and comes back as the length written, hence the
  // resize.
  if (!BrotliEncoderCompress(quality, kBrotliWindowBits, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    throw std::runtime_error("brotli compression failed");
  }
  out.resize(size);
  return out;
}

}  // namespace assetgen
