#pragma once

#include <optional>

#include <QImage>
#include <QString>

#include "preview/memory_picture.h"

namespace zorvan::pictures {

// Reads the first picture of a file in any format Qt reads here (BMP, PNG, JPEG, TGA, TIFF, WebP,
// GIF, ...), as an opaque RGB32 picture at its own size: one with an alpha channel is composed
// over black, so a fully transparent pixel is black. Nothing, with Qt's reason in *reason, when
// the file cannot be read. The picture's size is held against the memory the machine can give
// before anything is decoded: too large a picture raises ZorvanError ("Недостаточно памяти для
// кадра W x H").
std::optional<QImage> ReadPicture(const QString& path, QString* reason = nullptr);

// A picture as opaque RGB32, composed over black where it has an alpha channel.
QImage OverBlack(const QImage& picture);

// Copies a picture into an in-memory preview, which takes its size.
void CopyToMemoryPicture(const QImage& picture, MemoryPicture& target);

}  // namespace zorvan::pictures
