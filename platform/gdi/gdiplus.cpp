/*
 * Decodes the bytes of a stream or file into premultiplied 32-bit pixels and draws them into a DC
 * by compositing. FromStream and FromFile always return a new object, and its status records any
 * failure. Image::load sets the size, pixels and status together only when decoding succeeds.
 * DrawImage takes the layer lock, opens a canvas on the DC, samples the pixels to the requested
 * size and composes them over what the target already holds.
 */
#include "platform/gdi/gdiplus.h"

#include <fstream>
#include <iterator>

#include "platform/base/paths.h"
#include "platform/gdi/canvas.h"
#include "platform/gdi/image_codec.h"

namespace Gdiplus {

// Nothing to start: the decoders need no set-up.
Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput*, GdiplusStartupOutput*) {
  // Any nonzero token will do, since GdiplusShutdown ignores its argument.
  if (token) *token = 1;
  return Ok;
}

void GdiplusShutdown(ULONG_PTR) {}

bool Image::load(const uint8_t* data, size_t size) {
  platform::gdi::DecodedImage img;
  if (!platform::gdi::decode_image(data, size, &img)) {
    status_ = UnknownImageFormat;
    return false;
  }
  width_ = img.width;
  height_ = img.height;
  pixels_ = std::move(img.pixels);
  // Premultiplied here so that DrawImage can pass the pixels straight to an OVER composite.
  platform::gdi::premultiply(pixels_);
  status_ = Ok;
  return true;
}

Image* Image::FromStream(IStream* stream, BOOL) {
  auto* image = new Image();
  if (!stream) {
    image->status_ = InvalidParameter;
    return image;
  }
  std::vector<uint8_t> bytes(stream->Remaining());
  ULONG got = 0;
  // Only the bytes actually read, counted in got, are decoded, so a short read gives a shorter
  // buffer rather than trailing zeros.
  if (!bytes.empty()) stream->Read(bytes.data(), ULONG(bytes.size()), &got);
  image->load(bytes.data(), got);
  return image;
}

Image* Image::FromFile(const char* path, BOOL) {
  auto* image = new Image();
  // A null path becomes an empty one, which fails to open and yields FileNotFound.
  std::ifstream in(platform::to_native_path(path ? path : ""), std::ios::binary);
  if (!in) {
    image->status_ = FileNotFound;
    return image;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  image->load(bytes.data(), bytes.size());
  return image;
}

Bitmap* Bitmap::FromStream(IStream* stream, BOOL) {
  auto* bm = new Bitmap();
  std::vector<uint8_t> bytes(stream ? stream->Remaining() : 0);
  ULONG got = 0;
  if (!bytes.empty()) stream->Read(bytes.data(), ULONG(bytes.size()), &got);
  if (stream) bm->load(bytes.data(), got);
  else bm->status_ = InvalidParameter;
  return bm;
}

Status Graphics::DrawImage(Image* image, INT x, INT y) {
  if (!image) return InvalidParameter;
  return DrawImage(image, x, y, INT(image->GetWidth()), INT(image->GetHeight()));
}

Status Graphics::DrawImage(Image* image, INT x, INT y, INT w, INT h) {
  if (!image || image->GetLastStatus() != Ok || w <= 0 || h <= 0) return InvalidParameter;
  platform::LayerLock lock;
  platform::gdi::Canvas c;
  if (!platform::gdi::open_canvas(hdc_, &c)) return InvalidParameter;
  int iw = int(image->GetWidth()), ih = int(image->GetHeight());
  std::vector<uint32_t> scaled;
  const uint32_t* src = image->pixels().data();
  // Nearest neighbour sampling at each target pixel's centre uses source index (2i+1)*iw/(2w);
  // with iw 4 and w 2, columns 1 and 3 are taken.
  if (iw != w || ih != h) {
    scaled.resize(size_t(w) * h);
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i)
        scaled[size_t(j) * w + i] = image->pixels()[size_t((int64_t(2 * j + 1) * ih) / (2 * h)) * iw +
                                                    size_t((int64_t(2 * i + 1) * iw) / (2 * w))];
    src = scaled.data();
  }
  // pixman wraps src without copying it, so img is released before scaled or the image's pixels
  // can go away.
  pixman_image_t* img = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, const_cast<uint32_t*>(src), w * 4);
  platform::gdi::composite_over(c, img, 0, 0, c.sx(x), c.sy(y), w, h, PIXMAN_OP_OVER);
  pixman_image_unref(img);
  return Ok;
}

}  // namespace Gdiplus
