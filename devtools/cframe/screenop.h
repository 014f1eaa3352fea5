/* The application's interface screenops: its statements call the screen
   family from program text. It has no C shape, so it gives C code no
   functions; a dataset's file includes it as it includes every interface
   of the program. */
#ifndef KLV_SCREENOP_H
#define KLV_SCREENOP_H

#include "platform.h"

#endif
