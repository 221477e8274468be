#include "pictures/picture_module.h"

// The only symbol the module file exports (it is built with every other symbol hidden).
extern "C" __attribute__((visibility("default"))) const zorvan::pictures::PictureModule*
ZorvanPictureModule() {
  return &zorvan::pictures::LinkedPictureModule();
}
