#include "pictures/picture_module.h"

#include <optional>

#include <QImage>
#include <QString>

#include "pictures/animation_file.h"
#include "pictures/picture_file.h"

namespace zorvan::pictures {

namespace {

Status<> LoadPictureInto(const std::string& path, MemoryPicture& into) {
  QString reason;
  const std::optional<QImage> picture = ReadPicture(QString::fromStdString(path), &reason);
  if (!picture) return Status<>::Error(reason.toStdString());
  CopyToMemoryPicture(*picture, into);
  return Status<>::Ok();
}

Status<> WriteFramePng(const KdxFrame& frame, const std::string& path) {
  return WritePicture(KdxFrameImage(frame), path, "PNG");
}

}  // namespace

const PictureModule& LinkedPictureModule() {
  static const PictureModule module{LoadPictureInto, OpenAnimationFile, WriteFramePng};
  return module;
}

}  // namespace zorvan::pictures
