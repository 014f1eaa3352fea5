/* The built-in interface "pushbutton": the structure an instance of it starts with. */
#ifndef KLV_PUSHBUTT_H
#define KLV_PUSHBUTT_H

#include "Screen.h"

typedef struct {
  Control Control;
  unsigned char* Properties;
} tpushbutton;

#endif
