/*
 * Decodes bitmap tag bodies into a width, a height and 32-bit pixels laid out as alpha, red,
 * green, blue, with colour premultiplied by alpha. decodeBitmapTag reads the character id and
 * dispatches on the tag code. Bodies are either zlib-packed lossless pixels (palette, 15-bit or
 * 32-bit) or embedded images: PNG through cairo, GIF refused, or JPEG through libjpeg with shared
 * tables prepended and stray marker pairs removed. One JPEG form carries a separate zlib alpha
 * plane that is multiplied into the decoded colours afterwards. Errors are reported by throwing
 * SwfError.
 */
#include "swf/BitmapTags.h"

#include <cairo.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <cstring>

#include "swf/SwfReader.h"

namespace rwtplayer {

namespace {

// Both sides must be positive and within kMaxBitmapSide, and the area within kMaxBitmapPixels. The
// product is taken in size_t so that two large sides cannot overflow int.
void checkSize(int width, int height) {
  if (width <= 0 || height <= 0 || width > kMaxBitmapSide || height > kMaxBitmapSide ||
      static_cast<std::size_t>(width) * static_cast<std::size_t>(height) > kMaxBitmapPixels)
    throw SwfError("bitmap size out of range");
}

// The same word layout as cairo's ARGB32 format.
std::uint32_t pack(unsigned a, unsigned r, unsigned g, unsigned b) { return (a << 24) | (r << 16) | (g << 8) | b; }

std::uint32_t premultiply(unsigned a, unsigned r, unsigned g, unsigned b) {
  // Rounds to the nearest value: r = 200 with a = 128 gives (25600 + 127) / 255 = 100.
  return pack(a, (r * a + 127) / 255, (g * a + 127) / 255, (b * a + 127) / 255);
}

// Inflates into a buffer of exactly size bytes in one call; avail_out stops zlib from writing past
// it.
std::vector<std::uint8_t> inflateExactly(std::span<const std::uint8_t> packed, std::size_t size) {
  std::vector<std::uint8_t> out(size);
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) throw SwfError("zlib initialisation failed");
  stream.next_in = const_cast<Bytef*>(packed.data());
  stream.avail_in = static_cast<uInt>(packed.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  int status = inflate(&stream, Z_FINISH);
  std::size_t produced = out.size() - stream.avail_out;
  inflateEnd(&stream);
  // Z_BUF_ERROR covers input that ends early or output that fills before the stream ends. Both are
  // accepted, and only other failures throw.
  if (status != Z_STREAM_END && status != Z_OK && status != Z_BUF_ERROR) throw SwfError("damaged zlib data in bitmap");
  // A short plane is padded with zeros rather than refused: old encoders cut the last row.
  std::memset(out.data() + produced, 0, out.size() - produced);
  return out;
}

// manager must be the first member, because libjpeg hands back a pointer to it and jpegFail casts
// that pointer to the whole struct.
struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// Replaces libjpeg's default exit with a jump back into decodeJpeg.
void jpegFail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
// Warnings are dropped.
void jpegQuiet(j_common_ptr, int) {}

// Removes the EOI+SOI pairs that old encoders put between tables and image.
std::vector<std::uint8_t> joinJpeg(std::span<const std::uint8_t> tables, std::span<const std::uint8_t> image) {
  std::vector<std::uint8_t> joined(tables.begin(), tables.end());
  joined.insert(joined.end(), image.begin(), image.end());
  std::vector<std::uint8_t> out;
  out.reserve(joined.size());
  // A pair found after output has started is removed entirely, all four bytes.
  for (std::size_t i = 0; i < joined.size(); ++i) {
    if (i + 3 < joined.size() && joined[i] == 0xFF && joined[i + 1] == 0xD9 && joined[i + 2] == 0xFF &&
        joined[i + 3] == 0xD8 && !out.empty()) {
      i += 3;
      continue;
    }
    out.push_back(joined[i]);
  }
  // A leading EOI+SOI (erroneous header) is dropped too.
  if (out.size() >= 4 && out[0] == 0xFF && out[1] == 0xD9 && out[2] == 0xFF && out[3] == 0xD8)
    out.erase(out.begin(), out.begin() + 2);
  return out;
}

DecodedBitmap decodeJpeg(const std::vector<std::uint8_t>& data) {
  DecodedBitmap bitmap;
  jpeg_decompress_struct info{};
  JpegError error{};
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = jpegFail;
  error.manager.emit_message = jpegQuiet;
  std::vector<std::uint8_t> row;
  // setjmp returns nonzero when a libjpeg error jumps back. The decompressor is destroyed and the
  // failure is rethrown as SwfError.
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    throw SwfError("damaged JPEG data");
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&info);
    throw SwfError("JPEG without an image");
  }
  // Asks libjpeg to convert any input colour space to three-byte RGB.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  int width = static_cast<int>(info.output_width), height = static_cast<int>(info.output_height);
  // Only the sides are checked here, not the area.
  if (width <= 0 || height <= 0 || width > kMaxBitmapSide || height > kMaxBitmapSide) {
    jpeg_destroy_decompress(&info);
    throw SwfError("bitmap size out of range");
  }
  bitmap.width = width;
  bitmap.height = height;
  // Opaque black fills any rows left undecoded if scanline reading stops early.
  bitmap.pixels.assign(static_cast<std::size_t>(width) * height, 0xFF000000u);
  row.resize(static_cast<std::size_t>(width) * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW rows[1] = {row.data()};
    unsigned y = info.output_scanline;
    if (jpeg_read_scanlines(&info, rows, 1) != 1) break;
    std::uint32_t* out = bitmap.pixels.data() + static_cast<std::size_t>(y) * width;
    // JPEG has no alpha, so pixels are opaque and need no premultiplying.
    for (int x = 0; x < width; ++x) out[x] = pack(255, row[3 * x], row[3 * x + 1], row[3 * x + 2]);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return bitmap;
}

struct PngSource {
  std::span<const std::uint8_t> data;
  std::size_t position = 0;
};

// Feeds cairo's PNG reader from the span; a read past the end fails rather than returning fewer
// bytes.
cairo_status_t readPng(void* closure, unsigned char* out, unsigned int length) {
  auto* source = static_cast<PngSource*>(closure);
  if (source->data.size() - source->position < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(out, source->data.data() + source->position, length);
  source->position += length;
  return CAIRO_STATUS_SUCCESS;
}

DecodedBitmap decodePng(std::span<const std::uint8_t> data) {
  PngSource source{data};
  cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(readPng, &source);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    throw SwfError("damaged PNG data");
  }
  DecodedBitmap bitmap;
  bitmap.width = cairo_image_surface_get_width(surface);
  bitmap.height = cairo_image_surface_get_height(surface);
  checkSize(bitmap.width, bitmap.height);
  cairo_format_t format = cairo_image_surface_get_format(surface);
  int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data0 = cairo_image_surface_get_data(surface);
  bitmap.pixels.resize(static_cast<std::size_t>(bitmap.width) * bitmap.height);
  for (int y = 0; y < bitmap.height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data0 + static_cast<std::size_t>(y) * stride);
    for (int x = 0; x < bitmap.width; ++x)
      bitmap.pixels[static_cast<std::size_t>(y) * bitmap.width + x] = format == CAIRO_FORMAT_RGB24 ? row[x] | 0xFF000000u : row[x];
  }
  cairo_surface_destroy(surface);
  return bitmap;
}

bool startsWith(std::span<const std::uint8_t> data, std::initializer_list<std::uint8_t> magic) {
  if (data.size() < magic.size()) return false;
  std::size_t i = 0;
  for (std::uint8_t byte : magic)
    if (data[i++] != byte) return false;
  return true;
}

DecodedBitmap decodeEmbeddedImage(std::span<const std::uint8_t> tables, std::span<const std::uint8_t> image) {
  if (startsWith(image, {0x89, 'P', 'N', 'G'})) return decodePng(image);
  if (startsWith(image, {'G', 'I', 'F', '8'})) throw SwfError("GIF bitmaps are not supported");
  return decodeJpeg(joinJpeg(tables, image));
}

DecodedBitmap decodeLossless(std::span<const std::uint8_t> body, bool withAlpha) {
  SwfReader in(body);
  DecodedBitmap bitmap;
  bitmap.id = in.u16();
  std::uint8_t format = in.u8();
  bitmap.width = in.u16();
  bitmap.height = in.u16();
  checkSize(bitmap.width, bitmap.height);
  std::size_t w = static_cast<std::size_t>(bitmap.width), h = static_cast<std::size_t>(bitmap.height);
  bitmap.pixels.resize(w * h);
  if (format == 3) {
    std::size_t colors = in.u8() + 1u;
    std::size_t entry = withAlpha ? 4 : 3;
    // Index rows are padded to a multiple of four bytes, so a 5-pixel row takes 8.
    std::size_t rowBytes = (w + 3) & ~std::size_t{3};
    // The inflated data holds the palette first, then the index rows.
    std::vector<std::uint8_t> data = inflateExactly(in.rest(), colors * entry + rowBytes * h);
    // The palette has 256 entries, zero beyond the colours read, so an index past them gives
    // transparent black.
    std::vector<std::uint32_t> palette(256, 0);
    for (std::size_t i = 0; i < colors; ++i) {
      const std::uint8_t* c = data.data() + i * entry;
      unsigned a = withAlpha ? c[3] : 255;
      // Lossless2 palettes are premultiplied already; clamp damaged entries.
      palette[i] = pack(a, std::min<unsigned>(c[0], a), std::min<unsigned>(c[1], a), std::min<unsigned>(c[2], a));
    }
    const std::uint8_t* pixels = data.data() + colors * entry;
    for (std::size_t y = 0; y < h; ++y)
      for (std::size_t x = 0; x < w; ++x) bitmap.pixels[y * w + x] = palette[pixels[y * rowBytes + x]];
  } else if (format == 4) {
    // Two bytes per pixel, padded to four bytes per row, so a 3-pixel row takes 8 bytes.
    std::size_t rowBytes = (w * 2 + 3) & ~std::size_t{3};
    std::vector<std::uint8_t> data = inflateExactly(in.rest(), rowBytes * h);
    for (std::size_t y = 0; y < h; ++y)
      for (std::size_t x = 0; x < w; ++x) {
        // Big-endian 16-bit value: bits 10 to 14 are red, 5 to 9 green and 0 to 4 blue. Each is
        // scaled from 0..31 to 0..255, so 31 gives 255 and 16 gives 131.
        unsigned v = (data[y * rowBytes + 2 * x] << 8) | data[y * rowBytes + 2 * x + 1];
        unsigned r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
        bitmap.pixels[y * w + x] = pack(255, r * 255 / 31, g * 255 / 31, b * 255 / 31);
      }
  } else if (format == 5) {
    std::vector<std::uint8_t> data = inflateExactly(in.rest(), w * h * 4);
    for (std::size_t i = 0; i < w * h; ++i) {
      const std::uint8_t* p = data.data() + i * 4;
      // Bytes are alpha, red, green, blue. Without alpha the first byte is ignored and pixels are
      // opaque.
      unsigned a = withAlpha ? p[0] : 255;
      bitmap.pixels[i] = pack(a, std::min<unsigned>(p[1], a), std::min<unsigned>(p[2], a), std::min<unsigned>(p[3], a));
    }
  } else {
    throw SwfError("unknown lossless bitmap format");
  }
  return bitmap;
}

}  // namespace

// jpegTables is used only for code 6; the other image forms decode standalone.
DecodedBitmap decodeBitmapTag(std::uint16_t code, std::span<const std::uint8_t> body,
                              std::span<const std::uint8_t> jpegTables) {
  SwfReader in(body);
  switch (code) {
    case 20: return decodeLossless(body, false);
    case 36: return decodeLossless(body, true);
    case 6: {
      std::uint16_t id = in.u16();
      DecodedBitmap bitmap = decodeEmbeddedImage(jpegTables, in.rest());
      bitmap.id = id;
      return bitmap;
    }
    case 21: {
      std::uint16_t id = in.u16();
      DecodedBitmap bitmap = decodeEmbeddedImage({}, in.rest());
      bitmap.id = id;
      return bitmap;
    }
    case 35:
    case 90: {
      std::uint16_t id = in.u16();
      // alphaOffset is the byte length of the image data. It is capped at what remains, and
      // whatever follows is the alpha plane.
      std::uint32_t alphaOffset = in.u32();
      if (code == 90) in.u16();  // deblocking
      auto image = in.bytes(std::min<std::size_t>(alphaOffset, in.remaining()));
      DecodedBitmap bitmap = decodeEmbeddedImage({}, image);
      bitmap.id = id;
      auto alphaData = in.rest();
      // A PNG carries its own alpha, so the separate plane is applied only to JPEG data, and only
      // when one is present.
      bool jpeg = !startsWith(image, {0x89, 'P', 'N', 'G'});
      if (jpeg && !alphaData.empty()) {
        std::vector<std::uint8_t> alpha =
            inflateExactly(alphaData, static_cast<std::size_t>(bitmap.width) * bitmap.height);
        for (std::size_t i = 0; i < bitmap.pixels.size(); ++i) {
          std::uint32_t p = bitmap.pixels[i];
          // JPEG pixels were stored opaque and unpremultiplied, so each colour channel is now
          // multiplied by the plane's alpha.
          bitmap.pixels[i] = premultiply(alpha[i], (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
        }
      }
      return bitmap;
    }
    default:
      throw SwfError("not a bitmap tag");
  }
}

}  // namespace rwtplayer
