/* The application's interface pickerops: its statement calls the system
   family's value picker from program text. It has no C shape, so it gives
   C code no functions; a dataset's file includes it as it includes every
   interface of the program. */
#ifndef KLV_PICKEROP_H
#define KLV_PICKEROP_H

#include "platform.h"

#endif
