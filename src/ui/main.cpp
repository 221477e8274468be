#include "ui/zorvan_program.h"

int main(int argc, char** argv) {
  return zorvan::ui::RunZorvan(argc, argv);
}
