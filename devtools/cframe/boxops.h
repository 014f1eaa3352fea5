/* The application's interface boxops: its statement calls the drawing
   family's message box from program text. It has no C shape, so it gives C
   code no functions; a dataset's file includes it as it includes every
   interface of the program. */
#ifndef KLV_BOXOPS_H
#define KLV_BOXOPS_H

#include "platform.h"

#endif
