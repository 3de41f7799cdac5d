/* Where the configuration block is looked for: the stub's own file size. The stub is padded to exactly
   this size, the builder writes the block at this offset, and the shell's reader scans from here.
   Plain #defines so the resource compiler, the shell, the builder and the build scripts read one value. */
#ifndef ZAVVO_SFX_LAYOUT_H
#define ZAVVO_SFX_LAYOUT_H

#define ZAVVO_SCAN_START 57344  /* 0xE000, a multiple of the 512-byte file alignment */
#define ZAVVO_SCAN_WINDOW 32760 /* 0x7FF8 bytes searched for "MPV" */

#endif
