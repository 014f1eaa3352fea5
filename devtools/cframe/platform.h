/* The platform words the generated control code uses. C, not C++. */
#ifndef KLV_PLATFORM_H
#define KLV_PLATFORM_H

#include <stddef.h>

typedef long LONG;

#ifndef NULL
#define NULL ((void*)0)
#endif

#endif
