/* Symbols of the run time that generated control code names. */
#ifndef KLV_KLVSYMB_H
#define KLV_KLVSYMB_H

/* The number of method slots in a control's jump table. */
#define JMPcount 32

/* The first bitmap of the loaded modules; picture properties count from it. */
extern unsigned char* BASEbmap;

#endif
