#include <QThread>

#include "pictures/picture_module.h"

// The only symbol the module file exports (it is built with every other symbol hidden).
extern "C" __attribute__((visibility("default"))) const zorvan::pictures::PictureModule*
ZorvanPictureModule() {
  // Qt takes the first thread that asks for its own data for its main thread, the one its image
  // plugins' objects belong to for the rest of the process: let that be the thread that loads the
  // module (a program loads it on its own thread, before it starts others), not a passing one.
  QThread::currentThread();
  return &zorvan::pictures::LinkedPictureModule();
}
