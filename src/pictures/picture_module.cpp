/*
 * Gathers the picture functions into one table of entry points, wrapping two of them so that
 * failures come back as results.
 */
#include "pictures/picture_module.h"

#include <exception>
#include <new>

#include <QImage>

#include "common/translation.h"
#include "pictures/animation_file.h"
#include "pictures/picture_file.h"

namespace zorvan::pictures {

namespace {

Status<PictureLoadFailure> LoadPictureInto(const std::string& path, const ColourKey& key,
                                           MemoryPicture& into) {
  const Result<QImage, PictureLoadFailure> picture = ReadPicture(path, key);
  if (!picture.ok()) return Status<PictureLoadFailure>::Error(picture.error);
  // ReadPicture turns its own lack of memory into an error, but the copy can still raise it. The
  // true marks a refusal, as ReadPicture does in the same case.
  try {
    CopyToMemoryPicture(*picture.value, into);
  } catch (const std::bad_alloc&) {
    return Status<PictureLoadFailure>::Error(
        {true, FormatText(Tr("Недостаточно памяти для рисунка %s"), path.c_str())});
  }
  return Status<PictureLoadFailure>::Ok();
}

// KdxFrameImage raises std::bad_alloc when the image cannot be made; here it becomes an error
// text.
Status<> WriteFramePng(const KdxFrame& frame, const std::string& path) {
  try {
    return WritePicture(KdxFrameImage(frame), path, "PNG");
  } catch (const std::exception& e) {
    return Status<>::Error(e.what());
  }
}

}  // namespace

const PictureModule& LinkedPictureModule() {
  // The entries are positional, so their order must follow PictureModule's. The table is built
  // once, on the first call.
  static const PictureModule module{SetPictureBudget,        LoadPictureInto, OpenAnimationFile,
                                    OpenSheetFile,           EncodeSheetPng,  WriteFramePng,
                                    PictureBytesWhileLoading};
  return module;
}

}  // namespace zorvan::pictures
