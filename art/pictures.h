// The title picture and the clock's pictures.
#pragma once

#include <allegro.h>

namespace art {

BITMAP* title_picture();  // object 69
// Objects 90..97: the clock at `stage` 0 (the start picture) .. 7 (the end picture).
BITMAP* clock_picture(int stage);

}  // namespace art
