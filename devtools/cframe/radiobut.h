/* The built-in interface "radiobutton": the structure an instance of it starts with. */
#ifndef KLV_RADIOBUT_H
#define KLV_RADIOBUT_H

#include "Screen.h"

typedef struct {
  Control Control;
  unsigned char* Properties;
} tradiobutton;

#endif
