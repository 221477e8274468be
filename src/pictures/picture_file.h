#pragma once

#include <optional>
#include <string>

#include <QImage>
#include <QString>

#include "common/result.h"
#include "kdx/kdx_reader.h"
#include "preview/memory_picture.h"

namespace zorvan::pictures {

// Reads the first picture of a file in any format Qt reads here (BMP, PNG, JPEG, TGA, TIFF, WebP,
// GIF, ...), as an opaque RGB32 picture at its own size: one with an alpha channel is composed
// over black, so a fully transparent pixel is black. Nothing, with Qt's reason in *reason, when
// the file cannot be read. The picture's size is held against the memory the machine can give
// before anything is decoded: too large a picture raises ZorvanError ("Недостаточно памяти для
// кадра W x H").
std::optional<QImage> ReadPicture(const QString& path, QString* reason = nullptr);

// A Windows metafile drawn on white at its own size (a placeable one's frame at 96 pixels an
// inch). Nothing, with the reason in *reason, when the file cannot be read as one.
std::optional<QImage> ReadMetafile(const QString& path, QString* reason = nullptr);

// A picture as opaque RGB32, composed over black where it has an alpha channel.
QImage OverBlack(const QImage& picture);

// Copies a picture into an in-memory preview, which takes its size.
void CopyToMemoryPicture(const QImage& picture, MemoryPicture& target);

// A library's frame as an 8-bit picture whose colour table is the 64 KDX colours.
QImage KdxFrameImage(const KdxFrame& frame);

// Encodes the picture in format (PNG, BMP ...) and writes it whole or not at all (see WholeFile);
// an error, with the encoder's or the system's reason, when it cannot.
Status<> WritePicture(const QImage& picture, const std::string& path, const char* format);

}  // namespace zorvan::pictures
