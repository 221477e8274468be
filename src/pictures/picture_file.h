#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QString>
#include <QStringList>

#include "common/result.h"
#include "kdx/kdx_reader.h"
#include "kdx/sprite_sheet.h"
#include "pictures/picture_module.h"
#include "preview/memory_picture.h"
#include "readers/colour_key.h"

namespace zorvan::pictures {

// The one budget for decoded pictures, in megabytes: every picture and every animation's canvas
// is held against it from its header, before anything is decoded. Set once for the process (it
// is also Qt's allocation limit, which Qt keeps for the whole process, not per reader); a reader
// that runs before it is set uses the default of 512.
void SetPictureBudget(int32_t megabytes);
// "Рисунок NAME слишком велик: W x H" when a picture of width x height at bytes_per_pixel passes
// the budget; nothing when it fits.
std::optional<std::string> OverPictureBudget(const std::string& name, int64_t width, int64_t height,
                                             int bytes_per_pixel = 4);

// Reads the first picture of a file in any format Qt reads here (BMP, PNG, JPEG, TGA, TIFF, WebP,
// GIF, ...), as an opaque RGB32 picture at its own size: one with an alpha channel goes through
// the colour key (see OverBlackKeyed). The path is taken as the system's bytes, whatever their
// encoding. Raises nothing.
Result<QImage, PictureLoadFailure> ReadPicture(const std::string& path, const ColourKey& key = {});
// The same, the picture as Qt read it, alpha and all.
Result<QImage, PictureLoadFailure> ReadPictureWithAlpha(const std::string& path);
// The most that reading the picture file holds (its size from its header, at the bytes a pixel
// loading it takes); 0 when the file or its header tells none.
uint64_t PictureBytesWhileLoading(const std::string& path);

// How far a metafile is drawn: its frame scaled down to at most max_side pixels either way, and
// its drawings until the time is up (what was drawn by then is kept): a file of a few kilobytes
// can ask for ellipses of a million pixels each, thousands of times.
struct MetafileBounds {
  int max_side = 4096;
  std::chrono::milliseconds time{1000};
};

// A Windows metafile drawn on white at its own size (a placeable one's frame at 96 pixels an
// inch), within the bounds; the reason when the file cannot be read as one. The file is named by
// its bytes, or by a QString that Qt's file name encoding gives them.
Result<QImage> ReadMetafile(const QString& path);
Result<QImage> ReadMetafile(const std::string& path);
std::optional<QImage> DrawMetafile(std::span<const uint8_t> bytes, QString* reason = nullptr,
                                   const MetafileBounds& bounds = {});

// A file opened for reading by the system's bytes of its name; a regular file only (a FIFO
// would block a reader for ever, a device never end). The refusal names what the file is.
Result<std::unique_ptr<QFile>, PictureLoadFailure> OpenPictureFile(const std::string& path);
// The format Qt's readers call a file by its extension ("png", "tga" ...), lower case.
QByteArray FormatOfName(const std::string& path);

// A picture as opaque RGB32, composed over black where it has an alpha channel.
QImage OverBlack(const QImage& picture);
// The same through the colour key: a pixel whose alpha is below its threshold is the key's
// colour, every other one composed over black as OverBlack composes it (with colour 0, every
// pixel: OverBlack itself).
QImage OverBlackKeyed(const QImage& picture, const ColourKey& key);

// Copies a picture into an in-memory preview, which takes its size.
void CopyToMemoryPicture(const QImage& picture, MemoryPicture& target);

// A library's frame as an 8-bit picture whose colour table is the 64 KDX colours.
QImage KdxFrameImage(const KdxFrame& frame);

// Encodes the picture in format (PNG, BMP ...) and writes it whole or not at all (see WholeFile);
// an error, with the encoder's or the system's reason, when it cannot.
Status<> WritePicture(const QImage& picture, const std::string& path, const char* format);

// A sprite sheet as an indexed PNG file's bytes: the 64 KDX colours, and after them one
// transparent entry for where no frame is.
Result<std::vector<uint8_t>> EncodeSheetPng(const SpriteSheet& sheet);

// The types a file dialog offers for the 64 KDX colours as a palette file, one a format, the PNG
// swatch 64 x 1 and then 8 x 8 last.
QStringList PaletteFileTypes();
// The 64 KDX colours as the palette file path's extension names them (see PaletteFileBytes; a
// PNG swatch 8 x 8 with grid), whole or not at all; an error naming the extension when it names
// no palette format.
Status<> WritePaletteFile(const std::string& path, bool grid);

}  // namespace zorvan::pictures
