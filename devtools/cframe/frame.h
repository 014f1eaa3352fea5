/* The built-in interface "frame": the structure an instance of it starts with. */
#ifndef KLV_FRAME_H
#define KLV_FRAME_H

#include "Screen.h"

typedef struct {
  Control Control;
  unsigned char* Properties;
} tframe;

#endif
