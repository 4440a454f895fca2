/*
 * What the Ruv core modules share among themselves and nobody else needs.
 */
#ifndef KVX_RUV_RUV_PRIVATE_H
#define KVX_RUV_RUV_PRIVATE_H

#include "ruv/ruv.h"

/* State checks: each prints the state message with the function's name and
 * returns false when the state is wrong. */
bool ruv_need_open(const char *function);             /* PHOP */
bool ruv_need_ws_open(const char *function);          /* WSOP */
bool ruv_need_open_ws_open(const char *function);     /* PHOP, then WSOP */
bool ruv_need_struct_open(const char *function);      /* STOP */

/* The record of a workstation identifier, null outside 1..26. */
RuvWorkstation *ruv_ws_record(int ws);
/* The record's control table, null for a bad identifier or no driver. */
RuvControlTable *ruv_ws_controls(int ws);

/* Tables set up by POpenPhigs and freed by PClosePhigs. */
void ruv_views_init(void);
void ruv_views_free(void);
void ruv_lights_init(void);
void ruv_lights_free(void);
void ruv_color_table_init(void);
void ruv_store_free(void);          /* frees every structure; closes the open one */

/* Puts a new element after the open structure's element pointer and moves
 * the pointer to it; false when no structure is open or memory ran out. */
bool ruv_insert_element(RuvElement *e);
/* The label just put in by ruv_insert_element has its value written. */
void ruv_label_written(void);

/* Process-wide settings back to their values at program start. */
void ruv_workstation_settings_reset(void);
void ruv_counters_reset(void);

/* Copies at most RUV_TITLE_MAX characters of src (null as empty). */
void ruv_copy_title(char *dst, const char *src);

#endif
