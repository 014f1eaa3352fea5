/* The control framework: the header every control structure starts with,
   the screen type and the binary flags of property bytes. */
#ifndef KLV_SCREEN_H
#define KLV_SCREEN_H

#include "platform.h"
#include "klvsymb.h"

/* The header of every screen object. */
typedef struct {
#ifdef FPROTOTYPE
  int (**ControlJump)(void* data);
#else
  int (**ControlJump)();
#endif
  void* next;
  void* child;
  void* parent;
  int Level;
  int type;
  int number;
  int flags;
  int x, y, width, height;
} Control;

/* A screen: a control with its window part. */
typedef struct {
  Control Control;
  void* Menu;
  int BackColour;
  unsigned char* Caption;
  int ClientRect[4];
} tScreen;

/* Bit n (counted from 1) of the property word at offset: 1 set, 0 clear. */
#define BinaryFlag(offset) ((Properties[offset] | (Properties[(offset) + 1] << 8)) & 1)

#endif
