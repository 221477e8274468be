#include "support_qt/pictures_host.h"

#include <optional>

#include "pictures/picture_file.h"

namespace zorvan::testing {

bool LoadPictureIntoPreview(ScriptedHost& host, const std::string& path) {
  const std::optional<QImage> picture = pictures::ReadPicture(QString::fromStdString(path));
  if (!picture) return false;
  pictures::CopyToMemoryPicture(*picture, host.picture);
  return true;
}

}  // namespace zorvan::testing
