/* The root of the control types, "control": the structure every control
   type rests on. */
#ifndef KLV_CONTROL_H
#define KLV_CONTROL_H

#include "Screen.h"

typedef struct {
  Control Control;
} tcontrol;

#endif
