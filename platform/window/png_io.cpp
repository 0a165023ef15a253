// PNG files of surface snapshots (libpng), written atomically and durably (platform/system/durable_files.h).
#include "platform/window/test_driver.h"

#include <png.h>

#include "platform/system/durable_files.h"

namespace kvt::wintest {

// Pixel 0x123456 becomes the bytes 0x12, 0x34, 0x56; whatever sits in the top 8 bits is dropped.
bool gf_writePng(const Image& image, const std::filesystem::path& path) {
  // The size check keeps libpng from reading past the end of rgb. The product is computed in
  // size_t so that large dimensions do not overflow int.
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != static_cast<std::size_t>(image.width) * image.height)
    return false;
  std::vector<png_byte> rgb;
  rgb.reserve(image.pixels.size() * 3);
  for (std::uint32_t p : image.pixels) {
    rgb.push_back(static_cast<png_byte>(p >> 16));
    rgb.push_back(static_cast<png_byte>(p >> 8));
    rgb.push_back(static_cast<png_byte>(p));
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGB;
  // The lambda writes to the temporary path it is handed and reports failure as false, which the
  // durable replace needs to know before it touches the real file.
  const bool written = gf_replaceFileDurably(path, [&](const std::filesystem::path& temporary) {
    return png_image_write_to_file(&png, temporary.c_str(), 0, rgb.data(), 0, nullptr) != 0;
  });
  png_image_free(&png);
  return written;
}

std::optional<Image> gf_readPng(const std::filesystem::path& path) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return std::nullopt;
  // Set between the two read calls: it makes libpng convert the file's own format to 8-bit RGB,
  // and PNG_IMAGE_SIZE below is computed from it.
  png.format = PNG_FORMAT_RGB;
  // With no background colour given, transparent pixels are blended onto this zero-filled buffer,
  // so they come out black.
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) {
    png_image_free(&png);
    return std::nullopt;
  }
  Image image;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.pixels.reserve(static_cast<std::size_t>(image.width) * image.height);
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
    image.pixels.push_back((static_cast<std::uint32_t>(rgb[i]) << 16) | (static_cast<std::uint32_t>(rgb[i + 1]) << 8) |
                           rgb[i + 2]);
  return image;
}

}  // namespace kvt::wintest
