/*
 * Vector PostScript of any workstation: what the raster drivers call when
 * they are asked to save or print in the format "vps".  The posted
 * structures of the workstation are drawn as one page of path commands
 * with the vector PostScript driver's element functions.
 */
#ifndef KVX_RUV_DRIVERS_PS_VECTOR_H
#define KVX_RUV_DRIVERS_PS_VECTOR_H

/* red, green, blue: the drawn workstation's colour table (256 entries
 * each, 0..1; entry 0 the background, 1 the foreground), used for the
 * page in place of the driver's own; null arrays keep the driver's own.
 * banner: drawn below and above the picture; null or empty for none. */

/* Writes "NAME.ps" (NAME itself when it already ends in ".ps").  0; -1 the
 * file cannot be created; -2 a write to it failed. */
int ps_write_vector(int ws, const char *name, const char *banner, const float *red,
                    const float *green, const float *blue);

/* Feeds the page to "lpr -P PRINTER".  0; -1 the command stopped reading
 * its input, a write failed or the command ended with a failure; -2 the
 * command cannot be started. */
int ps_print_vector(int ws, const char *printer, const char *banner, const float *red,
                    const float *green, const float *blue);

#endif
