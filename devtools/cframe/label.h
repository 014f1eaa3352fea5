/* The built-in interface "label": the structure an instance of it starts with. */
#ifndef KLV_LABEL_H
#define KLV_LABEL_H

#include "Screen.h"

typedef struct {
  Control Control;
  unsigned char* Properties;
} tlabel;

#endif
