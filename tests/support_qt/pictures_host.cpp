#include "support_qt/pictures_host.h"

#include "common/zorvan_error.h"
#include "pictures/animation_file.h"
#include "pictures/picture_file.h"

namespace zorvan::testing {

bool LoadPictureIntoPreview(ScriptedHost& host, const std::string& path) {
  const Result<QImage, PictureLoadFailure> picture = pictures::ReadPicture(path);
  if (!picture.ok()) {
    if (picture.error.refused) throw ZorvanError(picture.error.text);
    return false;
  }
  pictures::CopyToMemoryPicture(*picture.value, host.picture);
  return true;
}

Result<std::unique_ptr<FrameSource>> OpenAnimationForHost(const std::string& path) {
  return pictures::OpenAnimationFile(path);
}

}  // namespace zorvan::testing
