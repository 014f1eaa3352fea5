/* Run-time services that generated control code calls. */
#ifndef KLV_KLVGLOB_H
#define KLV_KLVGLOB_H

#include "platform.h"

#ifdef FPROTOTYPE
void* getmem(size_t n);
void CloseStringSpace(void);
#else
void* getmem();
void CloseStringSpace();
#endif

#endif
