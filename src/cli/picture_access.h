#pragma once

#include <cstdint>

#include "common/result.h"
#include "pictures/picture_module.h"

namespace zorvan::cli {

// The picture module, loaded on the first call: zorvan-cli-pictures.so beside the program (a
// build tree) or in the program's library folder (an installed program). An error naming where
// it was looked for, and why it failed, when it cannot be loaded.
Result<const pictures::PictureModule*> Pictures();

// The picture budget (megabytes) the module is given once, when it is loaded; a module loaded
// before is given it at once.
void SetPictureBudget(int32_t megabytes);

// Makes Pictures give a module linked into the program; nothing is loaded then.
void UseLinkedPictures(const pictures::PictureModule& module);

}  // namespace zorvan::cli
