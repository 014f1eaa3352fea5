/* Reading property bytes: little-endian fields and the run time's pointers
   for pictures, texts and variables. */
#ifndef KLV_SCFSTR_H
#define KLV_SCFSTR_H

#include "platform.h"

#define getsng16(x, p) ((x) = (short)((p)[0] | ((p)[1] << 8)))
#define getsng32(x, p) ((x) = (LONG)((unsigned long)(p)[0] | ((unsigned long)(p)[1] << 8) | \
                                     ((unsigned long)(p)[2] << 16) | ((unsigned long)(p)[3] << 24)))

#ifdef FPROTOTYPE
unsigned char* GUIipointer(unsigned char* base, unsigned char* field);
unsigned char* GUIitext(int level, unsigned char* field);
void* GUIvaddr(unsigned char* field);
#else
unsigned char* GUIipointer();
unsigned char* GUIitext();
void* GUIvaddr();
#endif

#endif
